#include "tools/common/wav_declared_length.h"

#include <cstring>
#include <fstream>

namespace vesh::tools {

namespace {

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::int64_t declaredWavFrames(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char riff[12];
    if (!file.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return -1;
    std::uint32_t blockAlign = 0;
    // Chunks until "data"; "fmt " comes before it in every valid file.
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char head[8];
        if (!file.read(reinterpret_cast<char*>(head), 8)) return -1;
        const std::uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || !file.read(reinterpret_cast<char*>(fmt), 16)) return -1;
            blockAlign = static_cast<std::uint32_t>(fmt[12]) | static_cast<std::uint32_t>(fmt[13]) << 8;
            file.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (blockAlign == 0 || size == 0 || size == 0xFFFFFFFFu) return -1;
            return static_cast<std::int64_t>(size / blockAlign);
        } else {
            file.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
        }
        if (!file) return -1;
    }
    return -1;
}

std::string truncationNote(const std::string& path, std::int64_t framesRead) {
    const std::int64_t declared = declaredWavFrames(path);
    if (declared < 0 || framesRead >= declared) return {};
    return path + " is cut short: its header announces " + std::to_string(declared) + " samples, the file holds " +
           std::to_string(framesRead) + "; only those are rendered";
}

}  // namespace vesh::tools
