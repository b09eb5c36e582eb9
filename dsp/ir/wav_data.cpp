/*
 * Turns the bytes of a WAV file into double-precision channels, and later into level-matched
 * impulse responses at a requested rate. Loading reads the bytes and hands them to the parser,
 * which first walks all chunks, then checks the format, and fills the result last. The prepare
 * methods are const and work on resampled copies, so one decoded file can serve several rates.
 * Failures come back as false with a message, and running out of memory while reading or parsing
 * is turned into the same form.
 */
#include "dsp/ir/wav_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/ir/file_bytes.h"
#include "dsp/ir/ir_level.h"
#include "dsp/ir/ir_resample.h"
#include "dsp/ir/wav_decode.h"

namespace vesh::dsp {

namespace {

// Returns false so that a caller can set the message and leave in one statement.
bool fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// Writes to data only after all format checks have passed. An allocation can still throw halfway
// through, which parseWavData cleans up.
bool parseImage(const std::vector<std::uint8_t>& bytes, WavData& data, std::string& error) {
    const std::uint8_t* image = bytes.data();
    const std::uint64_t size = bytes.size();
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) {
        return fail(error, "not a RIFF/WAVE file");
    }
    // 12 bytes of RIFF header plus one 8-byte chunk header. This makes b + 8 <= size true on entry
    // to the loop, so room can't wrap below zero.
    if (size < 20) return fail(error, "no fmt chunk");

    std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* samples = nullptr;
    std::uint64_t dataBytes = 0;
    // 64-bit offsets: b + 8 + h must not wrap on a huge declared size.
    std::uint64_t b = 12;
    while (true) {
        const std::uint8_t* chunk = image + b;
        const std::uint64_t h = wav::le32(chunk + 4);
        const std::uint64_t room = size - b - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // h is what the chunk declares and room what the file holds; the fields are readable
            // only if both suffice.
            if (h < 16 || room < 16) return fail(error, "truncated fmt chunk");
            const std::uint8_t* body = chunk + 8;
            tag = wav::le16(body);
            channels = wav::le16(body + 2);
            rate = wav::le32(body + 4);
            blockAlign = wav::le16(body + 12);
            bits = wav::le16(body + 14);
            if (tag == wav::kFormatExtensible) {
                if (h < 40 || room < 40) return fail(error, "truncated WAVE_FORMAT_EXTENSIBLE");
                // The sub-format starts 24 bytes into the body, and its first two bytes carry the
                // plain format code.
                tag = wav::le16(body + 24);
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples are only located here and decoded after the loop, so the data chunk may come
            // before fmt.
            samples = chunk + 8;
            // A data chunk cut off by the end of the file still yields the frames that are there.
            dataBytes = std::min(h, room);
        }
        // Chunks are padded to an even size: h = 5 advances by 8 + 5 + 1 = 14 bytes.
        b += 8 + h + (h & 1);
        // Leaving when no full chunk header remains restores the loop's condition b + 8 <= size.
        if (h > size || b + 8 > size) break;
    }

    if (tag == 0) return fail(error, "no fmt chunk");
    if (!samples) return fail(error, "no data chunk");
    if (channels == 0 || rate < wav::kMinRate || rate > wav::kMaxRate) {
        return fail(error, "invalid channel count or sample rate");
    }
    const bool pcm = tag == wav::kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool ieee = tag == wav::kFormatFloat && (bits == 32 || bits == 64);
    if (!pcm && !ieee) {
        return fail(error, "unsupported WAV encoding (format " + std::to_string(tag) + ", " + std::to_string(bits) + " bit)");
    }
    const std::uint64_t width = bits / 8u;
    const std::uint64_t frameWidth = channels * width;
    // A block align of 0 is taken as tightly packed frames. A larger one than needed is honoured:
    // 16-bit stereo needs 4 bytes, so with 6 the last 2 of a frame are skipped.
    if (blockAlign != 0 && blockAlign < frameWidth) return fail(error, "invalid block align");
    const std::uint64_t stride = blockAlign != 0 ? blockAlign : frameWidth;
    // The division drops an incomplete last frame, and the cap is four seconds: 192000 frames at
    // 48000 Hz. stride is at least 1 because channels and width are both nonzero by now.
    const std::uint64_t frames = std::min<std::uint64_t>(dataBytes / stride, 4ull * rate);
    if (frames == 0) return fail(error, "empty data chunk");

    data.mono.resize(frames);
    if (channels == 2) {
        data.left.resize(frames);
        data.right.resize(frames);
    }
    const double share = 1.0 / channels;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const std::uint8_t* frame = samples + f * stride;
        double sum = 0.0;
        for (std::uint64_t c = 0; c < channels; ++c) {
            const std::uint8_t* p = frame + c * width;
            double v = pcm ? wav::pcmSample(p, bits) : bits == 32 ? wav::float32Sample(p) : wav::float64Sample(p);
            // Replaced before summing, since one NaN would spoil the whole mono frame.
            if (!std::isfinite(v)) v = 0.0;
            if (channels == 2) (c == 0 ? data.left : data.right)[f] = v;
            sum += v;
        }
        data.mono[f] = sum * share;
    }
    data.sampleRate = rate;
    data.channels = channels;
    data.bitsPerSample = bits;
    data.isFloat = tag == wav::kFormatFloat;
    return true;
}

}  // namespace

bool parseWavData(const std::vector<std::uint8_t>& bytes, WavData& data, std::string& error) {
    data = WavData{};
    try {
        if (parseImage(bytes, data, error)) return true;
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the WAV data";
    }
    // Drops whatever was filled before an allocation failed, so callers never see a partial
    // result.
    data = WavData{};
    return false;
}

bool loadWavFile(const std::filesystem::path& path, WavData& data, std::string& error) {
    data = WavData{};
    std::vector<std::uint8_t> bytes;
    // Covers the reading; parseWavData catches its own allocation failures.
    try {
        switch (readFileBytes(path, wav::kMaxFileBytes, bytes)) {
            case FileBytes::CannotOpen: return fail(error, "cannot open file: " + path.string());
            case FileBytes::TooLarge: return fail(error, "file too large (over 64 MiB): " + path.string());
            case FileBytes::Read: break;
        }
    } catch (const std::bad_alloc&) {
        return fail(error, "not enough memory for the WAV data");
    }
    return parseWavData(bytes, data, error);
}

// Works on a local copy and moves it out at the end. Both pointers may be null, which makes this
// usable as a mere check. A rate that isn't positive arrives here as an empty resampling result.
bool WavData::prepareMono(double rate, std::vector<double>* out, std::string* error) const {
    std::vector<double> ir = resampleIr(mono, sampleRate, rate, 32, 9.0, 0.96);
    std::string message;
    if (ir.empty()) message = "empty IR after resampling";
    else if (!normalizeIr(ir, irTargetNorm(rate))) message = "IR is silent";
    if (!message.empty()) {
        if (out) out->clear();
        if (error) *error = message;
        return false;
    }
    if (out) *out = std::move(ir);
    return true;
}

bool WavData::prepareStereo(double rate, std::vector<double>* outLeft, std::vector<double>* outRight,
                            std::string* error) const {
    // Shared failure exit: clears whichever outputs were given, so no stale IR from an earlier
    // call remains.
    auto reject = [&](const char* message) {
        if (outLeft) outLeft->clear();
        if (outRight) outRight->clear();
        if (error) *error = message;
        return false;
    };
    if (!isStereo()) return reject("not a stereo IR");
    std::vector<double> l = resampleIr(left, sampleRate, rate, 32, 9.0, 0.96);
    std::vector<double> r = resampleIr(right, sampleRate, rate, 32, 9.0, 0.96);
    if (l.empty() || l.size() != r.size()) return reject("empty IR after resampling");
    double energy = 0.0;
    for (double v : l) energy += v * v;
    for (double v : r) energy += v * v;
    // Root of the mean energy of both channels: energies 4 and 0 give sqrt(2), about 1.41. One
    // factor for both sides keeps their level difference, which separate scaling would erase.
    const double norm = std::sqrt(energy * 0.5);
    // The negated comparison also rejects NaN; isfinite catches an energy sum that overflowed.
    if (!(norm > 1e-9) || !std::isfinite(norm)) return reject("IR is silent");
    const double scale = irTargetNorm(rate) / norm;
    for (double& v : l) v *= scale;
    for (double& v : r) v *= scale;
    if (outLeft) *outLeft = std::move(l);
    if (outRight) *outRight = std::move(r);
    return true;
}

}  // namespace vesh::dsp
