#pragma once

#include <string>
#include <vector>

namespace vesh::dsp {

// The built-in filter cabinet: high-pass 90 Hz, +6 dB peak at 3 kHz,
// low-passes at 5.5 and 6.5 kHz, as the impulse response of the four
// biquads (10.67 ms, at least 8 samples). Not normalised: it plays at its
// own gain.
std::vector<double> generatedCabIr(double rate);

// The generated-cabinet choice of the "synth" source: the filter IR
// (index <= 0) or one of the WAV files of the generated-cabinet folder
// (1 "modern_4x12.wav", 2 "vintage_2x12.wav", 3 "small_combo.wav").
struct GeneratedCabLoader {
    double sampleRate;
    std::string folder;  // with a trailing '/', set by the owner
    std::vector<double> ir;
    std::string error;   // the last loading message

    explicit GeneratedCabLoader(double rate);

    void select(int index);
    void regenerate();
    // On failure ir keeps its previous content and error says why.
    bool loadFile(const std::string& path);
};

}  // namespace vesh::dsp
