/*
 * Reads a whole file into a string with POSIX calls, refusing empty files and those above
 * kMaxCaptureFileBytes. The path is converted and opened, fstat allows an early size check, and a
 * loop then reads chunks of up to 64 KiB. Each failure goes through one helper, so a false result
 * comes with empty text and a short message.
 */
#include "plugin/chain/capture_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>

#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace {

// Closes the descriptor on every return path. Copying is disabled so that it is closed only once.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool fail(std::string& text, std::string& error, const char* message) {
    text.clear();
    text.shrink_to_fit();
    error = message;
    return false;
}

}  // namespace

bool readCaptureFile(const std::string& utf8Path, std::string& text, std::string& error) {
    text.clear();
    std::filesystem::path path;
    try {
        path = pathFromUtf8(utf8Path);
    } catch (const std::exception&) {
        return fail(text, error, "file not found");
    }
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return fail(text, error, "file not found");

    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(text, error, "read error");
    const bool regular = S_ISREG(status.st_mode);
    // Sources such as pipes report no useful size, so they skip this check and are bounded by the
    // loop.
    if (regular && static_cast<std::uint64_t>(status.st_size) > kMaxCaptureFileBytes)
        return fail(text, error, "file too large for a capture");

    try {
        // A regular file's size is only a hint (it may change while read);
        // the limit holds for what is actually read.
        if (regular && status.st_size > 0) text.reserve(static_cast<size_t>(status.st_size) + 1);
        char chunk[1 << 16];
        while (text.size() <= kMaxCaptureFileBytes) {
            // Allows one byte beyond the limit, so that the check after the loop can tell a file
            // of exactly the limit from a larger one.
            const std::uint64_t room = kMaxCaptureFileBytes + 1 - text.size();
            const size_t want = static_cast<size_t>(std::min<std::uint64_t>(sizeof chunk, room));
            const ssize_t got = ::read(file.get(), chunk, want);
            if (got < 0) {
                // A signal interrupted the read before any data arrived, so it is simply repeated.
                if (errno == EINTR) continue;
                return fail(text, error, "read error");
            }
            if (got == 0) break;
            text.append(chunk, static_cast<size_t>(got));
        }
    } catch (const std::exception&) {
        return fail(text, error, "read error");
    }
    if (text.empty()) return fail(text, error, "empty file");
    if (text.size() > kMaxCaptureFileBytes) return fail(text, error, "file too large for a capture");
    return true;
}

}  // namespace OlvarenVesh
