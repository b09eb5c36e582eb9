/*
 * Produces the input signal as a mono stream, one block at a time. The factories set either the
 * sample loop or the sine's step and amplitude, and fill() picks the kind from whichever is set,
 * so a default object gives silence. Position and phase carry over between calls, which keeps
 * block edges seamless.
 */
#include "tools/vesh-editor-bridge/audio_source.h"

#include <cmath>
#include <numbers>

#include "tools/common/mono_wav.h"

namespace vesh::bridge {

AudioSource AudioSource::sine(double frequencyHz, double levelDbfs, double sampleRate) {
    AudioSource s;
    s.step_ = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    // Decibels to peak amplitude: 0 dBFS gives 1.0, -20 dBFS gives 0.1.
    s.amplitude_ = std::pow(10.0, levelDbfs / 20.0);
    return s;
}

bool AudioSource::wav(const std::string& path, AudioSource& out, std::string& error) {
    vesh::tools::MonoAudio audio;
    if (!vesh::tools::readMono(path, &audio, &error)) return false;
    if (audio.samples.empty()) {
        error = path + ": no samples";
        return false;
    }
    // Written only after the file has been read, so a failure leaves the caller's source as it
    // was.
    out = AudioSource();
    out.loop_ = std::move(audio.samples);
    return true;
}

void AudioSource::fill(float* out, int count) {
    for (int i = 0; i < count; ++i) {
        if (!loop_.empty()) {
            out[i] = loop_[position_];
            position_ = (position_ + 1) % loop_.size();
        } else if (amplitude_ > 0.0) {
            out[i] = static_cast<float>(amplitude_ * std::sin(phase_));
            // Wrapped at one turn, so the phase does not grow and lose precision in a long run.
            phase_ = std::fmod(phase_ + step_, 2.0 * std::numbers::pi);
        } else {
            out[i] = 0.0f;
        }
    }
}

}  // namespace vesh::bridge
