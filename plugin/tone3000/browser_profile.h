#pragma once

#include <filesystem>

namespace OlvarenVesh::tone3000 {

// The TONE3000 window's browser profile folder, its lock and the sign-out
// marker. An engine that uses the profile holds an exclusive flock on
// <profile>/EBWebView/lockfile; the marker <profile>.clear asks the next first
// window of a process to delete the profile before it starts.

// <profile>/EBWebView/lockfile
std::filesystem::path profileLockPath(const std::filesystem::path& profile);

// Held while a web engine uses the profile; released on destruction.
class ProfileLock {
public:
    ProfileLock() = default;
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // Creates the lock file when missing; false when another holder has it.
    bool acquire(const std::filesystem::path& profile);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The profile's path with ".clear" appended; empty for an empty profile.
std::filesystem::path clearMarkerPath(const std::filesystem::path& profile);

// True when another holder (this process or another) has the lock; a
// missing lock file or folder means unlocked.
bool isProfileLocked(const std::filesystem::path& profile);

// Deletes the profile unless it is empty or locked; true when it is gone,
// and then the marker is removed as well. Errors are not reported: a profile
// that could not be removed completely counts as not deleted.
bool deleteProfile(const std::filesystem::path& profile);

}  // namespace OlvarenVesh::tone3000
