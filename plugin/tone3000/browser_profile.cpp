/*
 * Guards a browser profile folder with flock, which the kernel drops when the descriptor closes,
 * so a crashed holder leaves no stale lock. deleteProfile probes that lock first and removes the
 * clear marker only once the folder is gone.
 */
#include "plugin/tone3000/browser_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace OlvarenVesh::tone3000 {

namespace fs = std::filesystem;

fs::path profileLockPath(const fs::path& profile) { return profile / "EBWebView" / "lockfile"; }

ProfileLock::~ProfileLock() { release(); }

bool ProfileLock::acquire(const fs::path& profile) {
    // A lock still held on another descriptor would make a second acquire of the same profile
    // fail.
    release();
    std::error_code ec;
    const fs::path file = profileLockPath(profile);
    fs::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void ProfileLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing drops the flock
    fd_ = -1;
}

fs::path clearMarkerPath(const fs::path& profile) {
    if (profile.empty()) return {};
    fs::path marker = profile;
    marker += ".clear";
    return marker;
}

bool isProfileLocked(const fs::path& profile) {
    const int fd = ::open(profileLockPath(profile).c_str(), O_RDWR | O_CLOEXEC);
    // A missing file means unlocked, but one that may not be opened counts as locked.
    if (fd < 0) return errno == EACCES || errno == EPERM;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool deleteProfile(const fs::path& profile) {
    if (profile.empty() || isProfileLocked(profile)) return false;
    std::error_code ec;
    fs::remove_all(profile, ec);
    ec.clear();
    // Existence decides, not the error of remove_all.
    if (fs::exists(profile, ec) && !ec) return false;
    fs::remove(clearMarkerPath(profile), ec);
    return true;
}

}  // namespace OlvarenVesh::tone3000
