#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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

std::filesystem::path uniqueTemporaryPath(const std::filesystem::path& file) {
    static std::atomic<unsigned long long> counter{0};
    std::filesystem::path temp = file;
    temp += "." + std::to_string(static_cast<long long>(::getpid())) + "." +
            std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    return temp;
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
