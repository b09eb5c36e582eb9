#include "tools/common/stereo_wav.h"

#include <sndfile.h>

namespace vesh::tools {

bool writeStereo(const std::string& path, const StereoAudio& audio, std::string* error) {
    if (audio.left.size() != audio.right.size()) {
        *error = "cannot write " + path + ": the channels differ in length";
        return false;
    }
    std::vector<float> frames(audio.left.size() * 2);
    for (size_t i = 0; i < audio.left.size(); ++i) {
        frames[2 * i] = audio.left[i];
        frames[2 * i + 1] = audio.right[i];
    }
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // libsndfile stamps a PEAK chunk of float files with the time of
    // writing; without it equal audio gives equal files.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t n = static_cast<sf_count_t>(audio.left.size());
    const sf_count_t written = sf_writef_float(file, frames.data(), n);
    const int closed = sf_close(file);
    if (written != n || closed != 0) {
        *error = "cannot write " + path + ": the disk refused the samples";
        return false;
    }
    return true;
}

}  // namespace vesh::tools
