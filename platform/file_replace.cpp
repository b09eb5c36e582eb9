#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vesh::platform {

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& message) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    message = "cannot replace " + to.string() + ": " + std::strerror(error);
    return false;
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, bool& existed,
                     std::string& message) {
    existed = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        error = errno;
    }
    existed = error == EEXIST;
    message = "cannot move to " + to.string() + ": " + std::strerror(error);
    return false;
}

}  // namespace vesh::platform
