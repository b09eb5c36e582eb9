#include "tools/common/mono_wav.h"

#include <sndfile.h>

namespace vesh::tools {

bool readMono(const std::string& path, MonoAudio* out, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const int channels = info.channels;
    std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(channels));
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    out->sampleRate = info.samplerate;
    out->samples.assign(static_cast<size_t>(got), 0.0f);
    for (sf_count_t f = 0; f < got; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += frames[static_cast<size_t>(f) * channels + c];
        out->samples[static_cast<size_t>(f)] = sum / static_cast<float>(channels);
    }
    return true;
}

bool writeMono(const std::string& path, const MonoAudio& audio, std::string* error) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // libsndfile stamps a PEAK chunk of float files with the time of
    // writing; without it equal audio gives equal files.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t n = static_cast<sf_count_t>(audio.samples.size());
    const sf_count_t written = sf_writef_float(file, audio.samples.data(), n);
    const int closed = sf_close(file);
    if (written != n || closed != 0) {
        *error = "cannot write " + path + ": the disk refused the samples";
        return false;
    }
    return true;
}

}  // namespace vesh::tools
