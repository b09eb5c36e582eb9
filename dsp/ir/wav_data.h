#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesh::dsp {

// A decoded WAV file in double precision at the file's own rate.
struct WavData {
    std::vector<double> mono;   // average of all channels per frame
    std::vector<double> left;   // channel 0, only for a two-channel file
    std::vector<double> right;  // channel 1, only for a two-channel file
    double sampleRate = 0.0;
    std::int32_t channels = 0;
    std::int32_t bitsPerSample = 0;
    bool isFloat = false;

    bool isStereo() const { return !right.empty() && right.size() == left.size(); }

    // mono resampled to rate and brought to irTargetNorm(rate). On failure
    // *out is empty and *error holds the message.
    bool prepareMono(double rate, std::vector<double>* out, std::string* error) const;
    // left and right resampled to rate and scaled by one common factor so
    // that their mean energy is irTargetNorm(rate)^2.
    bool prepareStereo(double rate, std::vector<double>* outLeft, std::vector<double>* outRight,
                       std::string* error) const;
};

// Decodes a whole RIFF/WAVE image: PCM 8/16/24/32 bits, float 32/64 bits,
// also behind WAVE_FORMAT_EXTENSIBLE; at most four seconds at the file's
// rate, non-finite samples as 0. Resets data first, so a failure leaves it
// empty.
bool parseWavData(const std::vector<std::uint8_t>& bytes, WavData& data, std::string& error);

// Reads the file (at most 64 MiB) and parses it.
bool loadWavFile(const std::filesystem::path& path, WavData& data, std::string& error);

}  // namespace vesh::dsp
