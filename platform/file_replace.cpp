#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

namespace vesh::platform {

namespace {

// fsync through a descriptor of its own: Linux flushes the file's data
// whichever descriptor wrote it.
int syncPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// The rename itself is made durable by flushing the folder that holds the
// new name. Some file systems cannot flush a folder; the rename stands then.
void syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    (void)syncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "<name>.<pid>.<counter>.tmp" or ".part", as uniqueTemporaryPath makes them.
bool isTemporaryName(std::string_view name) {
    std::string_view rest;
    for (const std::string_view suffix : {std::string_view(".tmp"), std::string_view(".part")}) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
            rest = name.substr(0, name.size() - suffix.size());
            break;
        }
    }
    for (int number = 0; number < 2; ++number) {
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || !allDigits(rest.substr(dot + 1))) return false;
        rest = rest.substr(0, dot);
    }
    return !rest.empty();
}

}  // namespace

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& message) {
    int error = syncPath(from, O_RDONLY);
    if (error == 0 && std::rename(from.c_str(), to.c_str()) != 0) error = errno;
    if (error == 0) {
        syncFolderOf(to);
        return true;
    }
    message = "cannot replace " + to.string() + ": " + std::strerror(error);
    return false;
}

std::filesystem::path uniqueTemporaryPath(const std::filesystem::path& file, const std::string& suffix) {
    static std::atomic<unsigned long long> counter{0};
    std::filesystem::path temp = file;
    temp += "." + std::to_string(static_cast<long long>(::getpid())) + "." +
            std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + suffix;
    return temp;
}

void removeStaleTemporaries(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec);
    const std::time_t now = std::time(nullptr);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!isTemporaryName(path.filename().native())) continue;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (now - status.st_mtime > kStaleTemporaryAge.count()) ::unlink(path.c_str());
    }
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, bool& existed,
                     std::string& message) {
    existed = false;
    int error = syncPath(from, O_RDONLY);
    if (error == 0 && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            error = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
            if (error == 0) ::unlink(from.c_str());
        }
    }
    if (error == 0) {
        syncFolderOf(to);
        return true;
    }
    existed = error == EEXIST;
    message = "cannot move to " + to.string() + ": " + std::strerror(error);
    return false;
}

}  // namespace vesh::platform
