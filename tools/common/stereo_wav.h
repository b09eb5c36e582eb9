#pragma once

#include <string>
#include <vector>

namespace vesh::tools {

struct StereoAudio {
    std::vector<float> left, right;
    int sampleRate = 0;
};

// Writes a two-channel 32-bit float WAV; both channels must be as long.
bool writeStereo(const std::string& path, const StereoAudio& audio, std::string* error);

}  // namespace vesh::tools
