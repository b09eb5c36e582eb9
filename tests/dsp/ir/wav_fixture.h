/*
 * Works from the inside out: the put functions append little-endian numbers, fmt and pcm16 make
 * chunk bodies, chunk adds id and size, and riff wraps the chunks into an image. Sizes, tags and
 * block align can be set to values that contradict the data, so the same functions also make
 * damaged files. TempFile puts an image on disk for readers that take a path.
 */
#pragma once

// Builds small RIFF/WAVE images for the reader tests, and writes them to
// temporary files.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace vesh::test::wav {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 16 bits. Shifting makes the byte order independent of the host.
inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Negative values keep their low 24 bits in two's complement: -1 becomes FF FF FF.
inline void put24(Bytes& b, std::int32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v >> 16));
}
inline void putFloat(Bytes& b, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}
inline void putDouble(Bytes& b, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    put32(b, static_cast<std::uint32_t>(u));
    put32(b, static_cast<std::uint32_t>(u >> 32));
}

// One chunk; declared < 0 means the body's own size. Odd bodies get a pad
// byte.
inline Bytes chunk(const char* id, const Bytes& body, long long declared = -1) {
    Bytes b(id, id + 4);
    // A declared size changes only this field; the body is still written whole.
    put32(b, static_cast<std::uint32_t>(declared < 0 ? body.size() : static_cast<std::size_t>(declared)));
    b.insert(b.end(), body.begin(), body.end());
    // RIFF chunks start at even offsets. The pad byte is not counted in the size above.
    if (body.size() % 2) b.push_back(0);
    return b;
}

// The defaults describe 16-bit mono PCM. Tests use designated initializers, which must follow the
// member order, so reordering the fields breaks them.
struct Format {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    int blockAlign = -1;       // -1: channels * bits / 8
    std::size_t size = 16;     // fmt body size; 40 for EXTENSIBLE
    std::uint16_t subTag = 0;  // EXTENSIBLE sub-format
};

inline Bytes fmt(const Format& f) {
    Bytes b;
    put16(b, f.tag);
    put16(b, f.channels);
    put32(b, f.rate);
    put32(b, f.rate * f.channels * f.bits / 8);
    put16(b, f.blockAlign < 0 ? static_cast<std::uint32_t>(f.channels * f.bits / 8) : static_cast<std::uint32_t>(f.blockAlign));
    put16(b, f.bits);
    if (f.size >= 40) {
        // Bytes that follow this field: 2 + 4 + 2 + 14 = 22, which brings the body to 40.
        put16(b, 22);
        put16(b, f.bits);
        put32(b, 0);
        put16(b, f.subTag);
        const std::uint8_t guidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), guidRest, guidRest + 14);
    }
    // Cuts or zero-fills to the requested size: 14 loses the bits field, and 38 has zeros in place
    // of the extension.
    b.resize(f.size, 0);
    return b;
}

inline Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b{'R', 'I', 'F', 'F'};
    // Counts "WAVE" and the chunks but not the 8 bytes of id and size before them.
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A plain file: fmt then data.
inline Bytes file(const Format& f, const Bytes& data) {
    return riff({chunk("fmt ", fmt(f)), chunk("data", data)});
}

inline Bytes pcm16(const std::vector<double>& values) {
    Bytes b;
    // Values must lie in [-1, 1), since 1.0 would give 32768, one more than an int16 holds. The
    // cast drops fractions: 0.3 becomes 9830.
    for (double v : values) put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32768.0)));
    return b;
}

// A file in a fresh temporary folder of this test, removed at the end.
class TempFile {
public:
    // Must run inside a test, as current_test_info() is null elsewhere. The process id keeps
    // parallel runs apart, but two objects in one test would share the folder.
    explicit TempFile(const Bytes& bytes, const std::string& name = "ir.wav") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("vesh_ir_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        path_ = dir_ / name;
        // The stream closes when the constructor ends, so the file is complete before a test opens
        // it.
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

}  // namespace vesh::test::wav
