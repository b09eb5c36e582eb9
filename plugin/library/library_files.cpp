/*
 * Reads a whole file into memory, checking its size against the limit before the buffer is
 * allocated.
 */
#include "plugin/library/library_files.h"

#include <fstream>
#include <system_error>

namespace OlvarenVesh {

bool readFileLimited(const std::filesystem::path& file, std::string& out, std::uint64_t limit) {
    try {
        // A Linux folder opens as a stream and reports a size; refuse it first.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return false;
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        in.seekg(0, std::ios::end);
        // tellg gives -1 on failure, which the cast below would turn into a huge number; hence the
        // sign test first.
        const std::streamoff size = in.tellg();
        if (size < 0 || static_cast<std::uint64_t>(size) > limit) return false;
        out.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        if (size > 0) in.read(out.data(), size);
        // An empty file skips the read and passes with a count of 0.
        return static_cast<bool>(in) && in.gcount() == size;
    } catch (...) {
        return false;
    }
}

}  // namespace OlvarenVesh
