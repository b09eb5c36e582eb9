#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OlvarenVesh {

// Pitch of the guitar input by a multi-resolution YIN: three stages search
// decimated copies of the newest audio, short windows for high notes, long
// ones for low notes; a found period is refined at the full rate. Pure
// functions, any thread; they allocate, so never on the audio thread.

struct TunerReading {
    bool valid = false;
    double frequency = 0.0;  // Hz
    double clarity = 0.0;    // 1 - normalised difference at the period
    double level = -200.0;   // dB of the analysed audio, mean removed
    double window = 0.0;     // seconds of audio that gave the pitch
};

struct NoteInfo {
    std::int32_t note = 0;  // MIDI note; 69 is the reference pitch
    std::string name;
    std::int32_t octave = 0;
    double cents = 0.0;  // -50 .. +50
};

struct PeriodResult {
    bool found = false;
    double period = 0.0;
    double difference = 1.0;  // normalised difference at the period
};

TunerReading detectPitch(const float* samples, int count, double sampleRate);
NoteInfo noteFromFrequency(double frequency, double reference);

// The newest count samples of x, low-passed and kept every factor-th sample.
std::vector<double> decimate(const std::vector<double>& x, std::size_t count, int factor);

// YIN on the newest samples of x over lags shortest .. longest.
PeriodResult findPeriod(const std::vector<double>& x, int shortest, int longest, int window, double threshold);

// The lag within radius of guess with the smallest difference over the newest
// count samples, refined by a parabola; -1 when the audio is too short.
double refinePeriod(const std::vector<double>& x, std::size_t count, double guess, int radius, int window);

}  // namespace OlvarenVesh
