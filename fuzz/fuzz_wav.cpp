// The WAV readers: parseWavData on the bytes, and what a file it accepts
// turns into (mono and stereo IRs at 48 kHz); then the same bytes as an IR
// file through readWavFile, which must agree on refusal and give finite
// samples.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/ir/wav_data.h"
#include "dsp/ir/wav_ir_reader.h"
#include "fuzz/fuzz_scratch.h"

namespace {

void requireFinite(const std::vector<double>& samples, const char* what) {
    for (double v : samples)
        if (!std::isfinite(v)) {
            std::fprintf(stderr, "%s: a non-finite sample\n", what);
            std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    vesh::dsp::WavData wav;
    std::string error;
    if (vesh::dsp::parseWavData(bytes, wav, error)) {
        std::vector<double> mono, left, right;
        std::string message;
        if (wav.prepareMono(48000.0, &mono, &message)) requireFinite(mono, "prepareMono");
        if (wav.prepareStereo(48000.0, &left, &right, &message)) {
            requireFinite(left, "prepareStereo");
            requireFinite(right, "prepareStereo");
        }
    }
    const auto file = vesh::fuzz::scratchFolder("vesh-fuzz-wav") / "ir.wav";
    vesh::fuzz::writeBytes(file, vesh::fuzz::textOf(data, size));
    const auto ir = vesh::dsp::readWavFile(file.string(), 48000.0);
    if (ir.ok) {
        requireFinite(ir.samples, "readWavFile");
    } else if (ir.error.empty()) {
        std::fprintf(stderr, "readWavFile refused without a message\n");
        std::abort();
    }
    return 0;
}
