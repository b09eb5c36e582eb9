/*
 * Wraps flock on a neighbouring file in a scoped lock that does not throw: a failure leaves fd_ at
 * -1, which held() reports as false.
 */
#include "plugin/core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace OlvarenVesh {

FileLock::FileLock(const std::filesystem::path& file) {
    try {
        std::error_code ignored;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
        std::filesystem::path lockFile = file;
        lockFile += ".lock";
        // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would
        // hold the lock beyond the destructor.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        int result;
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(fd);
            return;
        }
        fd_ = fd;
    } catch (...) {
        fd_ = -1;
    }
}

FileLock::~FileLock() {
    // Closing the only descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace OlvarenVesh
