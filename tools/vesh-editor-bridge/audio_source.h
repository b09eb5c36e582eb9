#pragma once

#include <string>
#include <vector>

namespace vesh::bridge {

// The signal fed into the plug-in: silence, a sine, or a WAV played in a loop.
class AudioSource {
public:
    static AudioSource silence() { return AudioSource(); }
    static AudioSource sine(double frequencyHz, double levelDbfs, double sampleRate);
    // False with a message when the file cannot be read.
    static bool wav(const std::string& path, AudioSource& out, std::string& error);

    void fill(float* out, int count);

private:
    std::vector<float> loop_;
    double phase_ = 0.0;
    double step_ = 0.0;
    double amplitude_ = 0.0;
    std::size_t position_ = 0;
};

}  // namespace vesh::bridge
