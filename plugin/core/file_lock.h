#pragma once

#include <filesystem>

namespace OlvarenVesh {

// An exclusive lock shared by every process of the machine on the document
// `file`: flock on "<file>.lock" beside it, taken by the constructor (which
// waits for it and creates missing folders) and released by the destructor
// or when the process ends, however it ends. Threads of one process hold it
// one at a time too, as each lock opens the file anew.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file could not be opened or locked.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace OlvarenVesh
