#pragma once

#include <string>
#include <vector>

namespace vesh::dsp {

struct IrFileResult {
    std::vector<double> samples;  // mono, at sampleRate, at the IR level
    double sampleRate = 0.0;      // the requested rate; set only on success
    bool ok = false;
    std::string error;            // empty on success
};

// Reads a pack or generated-cabinet IR file: PCM 16/24/32 bits or float 32
// (also behind WAVE_FORMAT_EXTENSIBLE; without its sub-format 16 and 24 bits
// are integers and 32 bits are refused), the whole data chunk of a file of at
// most 64 MiB, mixed to mono, resampled to rate and scaled to
// irTargetNorm(rate) unless silent. ok with no samples is possible (a rate
// of 0); callers treat it as a failure.
IrFileResult readWavFile(const std::string& path, double rate);

}  // namespace vesh::dsp
