#include "tools/make-ir-pack/wav24_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace vesh::irpack {

namespace {

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool writeWav24(const std::filesystem::path& path, const std::vector<double>& samples, int sampleRate,
                std::string& error) {
    if (sampleRate <= 0) {
        error = "sample rate must be positive";
        return false;
    }
    constexpr uint32_t kBytes = 3;
    const auto dataSize = static_cast<uint32_t>(samples.size() * kBytes);
    std::string out;
    out.reserve(44 + dataSize + 1);
    out += "RIFF";
    put32(out, 36 + dataSize + (dataSize & 1));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(sampleRate));
    put32(out, static_cast<uint32_t>(sampleRate) * kBytes);
    put16(out, kBytes);
    put16(out, 24);
    out += "data";
    put32(out, dataSize);
    for (double s : samples) {
        const double limited = std::isfinite(s) ? std::clamp(s, -1.0, 1.0) : 0.0;
        const auto v = static_cast<int32_t>(std::lround(limited * 8388607.0));
        const auto u = static_cast<uint32_t>(v);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
        out += static_cast<char>((u >> 16) & 0xFF);
    }
    if (dataSize & 1) out += '\0';  // chunks are padded to even sizes

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace vesh::irpack
