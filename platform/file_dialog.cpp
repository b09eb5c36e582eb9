#include "platform/file_dialog.h"

namespace vesh::platform {

std::vector<FileType> offeredTypes(const FileDialogRequest& request) {
    return {request.fileType, FileType{kAllFilesName, kAllFilesPattern}};
}

std::string withDefaultExtension(const std::string& path, const std::string& extension) {
    if (extension.empty() || path.empty() || path.back() == '/') return path;
    const size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    // A leading dot names a hidden file, not an extension.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return path;
    if (dot + 1 == name.size() && dot != std::string_view::npos && dot > 0) return path + extension;
    return path + "." + extension;
}

}  // namespace vesh::platform
