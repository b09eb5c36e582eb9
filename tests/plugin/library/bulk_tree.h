#pragma once

// Test helper for the walk limits: many empty files made cheaply, and a
// folder name that the file system lists after a given one, so a test knows
// which entries a depth-first walk meets first.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vesh::test {

inline void makeEmptyFiles(const std::filesystem::path& folder, int count, const std::string& stem) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const auto file = folder / (stem + std::to_string(i));
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + file.string());
        ::close(fd);
    }
}

// Creates a folder below root that a directory listing of root yields after
// `first` (which must exist there already); returns its path.
inline std::filesystem::path makeFolderListedAfter(const std::filesystem::path& root, const std::string& first) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto candidate = root / ("later" + std::to_string(attempt));
        std::filesystem::create_directory(candidate);
        bool seenFirst = false;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            if (entry.path().filename() == first) seenFirst = true;
            if (entry.path() == candidate) {
                if (seenFirst) return candidate;
                break;
            }
        }
        std::filesystem::remove(candidate);
    }
    throw std::runtime_error("no folder name is listed after " + first);
}

}  // namespace vesh::test
