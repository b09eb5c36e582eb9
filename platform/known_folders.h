#pragma once

#include <filesystem>
#include <string>

namespace vesh::platform {

// The user's Documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in the
// XDG config folder when it is set there, else $HOME/Documents. Without a
// home folder the result is empty and `message` says "no Documents folder".
// The folder is not required to exist.
std::filesystem::path documentsFolder(std::string& message);

// The same for the Downloads folder (XDG_DOWNLOAD_DIR, else $HOME/Downloads);
// without a home folder `message` says "no Downloads folder".
std::filesystem::path downloadsFolder(std::string& message);

// The user's local application data folder: $XDG_DATA_HOME when it is an
// absolute path (a relative one counts as unset), else $HOME/.local/share;
// without either, empty and "no local data folder". Not required to exist.
std::filesystem::path localDataFolder(std::string& message);

}  // namespace vesh::platform
