#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesh::irpack {

// Writes a mono 24-bit PCM WAV; samples are limited to -1..1.
bool writeWav24(const std::filesystem::path& path, const std::vector<double>& samples, int sampleRate,
                std::string& error);

}  // namespace vesh::irpack
