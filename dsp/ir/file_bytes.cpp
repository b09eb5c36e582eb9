/*
 * Loads a file into memory, checking its type and size before allocating, so a file over the limit
 * costs no memory. On any result other than Read, bytes is left empty.
 */
#include "dsp/ir/file_bytes.h"

#include <fstream>
#include <system_error>

namespace vesh::dsp {

FileBytes readFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::error_code ec;
    // A directory opens as a stream too, with a meaningless size.
    if (!std::filesystem::is_regular_file(path, ec)) return FileBytes::CannotOpen;
    std::ifstream file(path, std::ios::binary);
    if (!file) return FileBytes::CannotOpen;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    if (length < 0) return FileBytes::CannotOpen;
    if (static_cast<std::uint64_t>(length) > maxBytes) return FileBytes::TooLarge;
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(length));
    file.read(reinterpret_cast<char*>(bytes.data()), length);
    // A read can stop early, for instance when the file shrinks meanwhile; this drops the unread
    // zero bytes.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return FileBytes::Read;
}

}  // namespace vesh::dsp
