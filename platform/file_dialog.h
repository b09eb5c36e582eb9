#pragma once

#include <string>
#include <vector>

namespace vesh::platform {

// The platform type of a VST 3 editor's parent on Linux: the parent pointer
// holds an X11 window id.
inline constexpr const char* kX11WindowPlatformType = "X11EmbedWindowID";

// The window a dialog belongs to: the platform type of the editor that asks
// and its native window (for X11, the window id cast to a pointer). No type
// or a null window: the dialog has no owner.
struct DialogOwner {
    std::string platformType;
    void* window = nullptr;
};

// One file type of a dialog: a display name and ';'-separated patterns
// ("*.nam;*.wav;*.zip").
struct FileType {
    std::string name;
    std::string pattern;
};

// The second type every dialog offers. "*.*" stays in the name the user
// reads; on this system the pattern "*" matches names without a dot too.
inline constexpr const char* kAllFilesName = "All files (*.*)";
inline constexpr const char* kAllFilesPattern = "*";

// One file open or save dialog. Texts are UTF-8.
struct FileDialogRequest {
    DialogOwner owner;
    std::string title;
    // A folder or a file near which the dialog opens; empty: the system's.
    std::string startFolder;
    FileType fileType;
    bool save = false;
    // Save only: the name proposed, and the extension (without dot) a typed
    // name without one gets.
    std::string proposedName;
    std::string defaultExtension;
    // Open only: several files may be chosen.
    bool multiple = false;
};

// The two types a request offers, in order: its named type, then all files.
std::vector<FileType> offeredTypes(const FileDialogRequest& request);

// The name a save dialog returns for a typed name: the default extension
// appended when the file name has no extension of its own.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

// Shows a dialog and answers the chosen files as UTF-8 paths in order; none
// when the user cancels, the dialog cannot be shown or there is no display.
class FileDialogAnswerer {
public:
    virtual std::vector<std::string> answer(const FileDialogRequest& request) = 0;

protected:
    ~FileDialogAnswerer() = default;
};

}  // namespace vesh::platform
