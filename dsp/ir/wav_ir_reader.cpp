/*
 * Reads a WAV file in one pass into a mono impulse response at the requested rate. The bytes are
 * walked chunk by chunk through a cursor that refuses reads past the end; samples are decoded as
 * soon as the data chunk is met, so fmt has to come first. The interleaved samples are then
 * averaged, resampled and levelled. Expected failures return a result with a message, and a failed
 * allocation is caught at the public entry.
 */
#include "dsp/ir/wav_ir_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "dsp/ir/file_bytes.h"
#include "dsp/ir/ir_level.h"
#include "dsp/ir/ir_resample.h"
#include "dsp/ir/wav_decode.h"

namespace vesh::dsp {

namespace {

// A read position over the file's bytes that behaves like a stream: a read
// past the end fails and reads nothing.
class Cursor {
public:
    // Keeps a reference, so the byte vector must outlive the cursor and stay unchanged while
    // pointers from take are in use.
    explicit Cursor(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // Can't wrap, because take and seek both keep position_ at or below the size.
    std::uint64_t left() const { return bytes_.size() - position_; }
    const std::uint8_t* take(std::uint64_t n) {
        // Comparing with what is left, rather than adding n to the position, can't overflow. A
        // failed take leaves the position where it was.
        if (n > left()) return nullptr;
        const std::uint8_t* p = bytes_.data() + position_;
        position_ += n;
        return p;
    }
    // A target past the end stops at the end, so a chunk with an exaggerated size simply ends the
    // walk.
    void seek(std::uint64_t to) { position_ = std::min<std::uint64_t>(to, bytes_.size()); }
    std::uint64_t position() const { return position_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t position_ = 0;
};

// ok stays false and samples stays empty by the defaults of IrFileResult.
IrFileResult failure(std::string message) {
    IrFileResult result;
    result.error = std::move(message);
    return result;
}

std::string bitDepthMessage(unsigned bits) {
    return "unsupported bit depth: " + std::to_string(bits);
}

IrFileResult read(const std::string& path, double rate) {
    std::vector<std::uint8_t> bytes;
    switch (readFileBytes(path, wav::kMaxFileBytes, bytes)) {
        case FileBytes::CannotOpen: return failure("could not open file: " + path);
        case FileBytes::TooLarge: return failure("file too large (over 64 MiB): " + path);
        case FileBytes::Read: break;
    }

    Cursor in(bytes);
    const std::uint8_t* riff = in.take(4);
    if (!riff || std::memcmp(riff, "RIFF", 4) != 0) return failure("not a RIFF file");
    // The RIFF size is skipped without a check. If fewer than 4 bytes remain, the next take fails
    // as well and the file is refused there.
    in.take(4);
    const std::uint8_t* wave = in.take(4);
    if (!wave || std::memcmp(wave, "WAVE", 4) != 0) return failure("not a WAVE file");

    bool fmtSeen = false;
    unsigned tag = 0, channels = 0, bits = 0;
    double fileRate = 0.0;
    std::vector<double> samples;
    // Fewer than 8 trailing bytes can't hold a chunk header and are ignored.
    while (in.left() >= 8) {
        const std::uint8_t* header = in.take(8);
        const std::uint64_t size = wav::le32(header + 4);
        // Taken before the body is read, so the next chunk's place doesn't depend on how much of
        // this one a branch consumes.
        const std::uint64_t body = in.position();
        // RIFF pads every chunk to an even size.
        const std::uint64_t next = body + size + (size & 1);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            const std::uint8_t* f = size >= 16 ? in.take(16) : nullptr;
            if (!f) return failure("truncated fmt chunk");
            tag = wav::le16(f);
            channels = wav::le16(f + 2);
            fileRate = wav::le32(f + 4);
            bits = wav::le16(f + 14);
            if (tag == wav::kFormatExtensible) {
                if (const std::uint8_t* ext = size >= 40 ? in.take(24) : nullptr) {
                    // ext starts 16 bytes into the body, so ext + 8 is offset 24, where the
                    // sub-format begins with its format code.
                    tag = wav::le16(ext + 8);
                } else if (bits == 32) {
                    // Without the sub-format 32-bit samples may be integers or
                    // floats; guessing would play noise.
                    return failure("WAVE_FORMAT_EXTENSIBLE without its sub-format: 32-bit samples may be integer or float");
                }
                // 16 and 24 bits exist only as integers; other widths fail
                // below.
            }
            // Checked before the frame width divides anything.
            if (channels == 0 || fileRate < wav::kMinRate || fileRate > wav::kMaxRate) {
                return failure("invalid channel count or sample rate");
            }
            // Fewer than 8 bits would give a width of 0 bytes and a division by zero in the data
            // branch.
            if (bits < 8) return failure(bitDepthMessage(bits));
            fmtSeen = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!fmtSeen) return failure("data chunk before fmt chunk");
            const bool isFloat = tag == wav::kFormatFloat && bits == 32;
            // 8-bit and 64-bit samples, which parseWavData accepts, are refused here.
            if (!isFloat && bits != 16 && bits != 24 && bits != 32) return failure(bitDepthMessage(bits));
            const std::uint64_t width = bits / 8u;
            const std::uint64_t frameWidth = width * channels;
            // Every whole frame present; callers that need a shorter IR say so.
            const std::uint64_t frames = std::min(size, in.left()) / frameWidth;
            // assign replaces earlier contents, so samples of a previous data chunk don't pile up.
            samples.assign(frames * channels, 0.0);
            // Can't fail: frames was derived from what is left, so the product never exceeds it.
            const std::uint8_t* p = in.take(frames * frameWidth);
            for (std::size_t i = 0; i < samples.size(); ++i, p += width) {
                const double v = isFloat ? wav::float32Sample(p) : wav::pcmSample(p, static_cast<int>(bits));
                samples[i] = std::isfinite(v) ? v : 0.0;
            }
        }
        // Skips what the branch left unread plus the pad byte. A fmt chunk of 18 bytes has 16
        // taken, and this moves on over the other 2.
        in.seek(next);
    }
    // Also reached when a data chunk exists but holds no whole frame.
    if (samples.empty()) return failure("no data chunk found");

    const std::size_t frames = samples.size() / channels;
    std::vector<double> mono(frames);
    // Samples are interleaved, so frame f starts at f * channels. Averaging instead of summing
    // keeps the mix within the range of the channels.
    const double share = 1.0 / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (unsigned c = 0; c < channels; ++c) sum += samples[f * channels + c];
        mono[f] = sum * share;
    }

    IrFileResult result;
    // A rate that isn't positive gives an empty vector here and still ends with ok set, so callers
    // must look at samples too.
    result.samples = resampleIrPolyphase(mono, fileRate, rate, 32, 9.0, 0.96);
    // A silent IR stays as it is; that is no failure here.
    normalizeIr(result.samples, irTargetNorm(rate));
    result.sampleRate = rate;
    result.ok = true;
    return result;
}

}  // namespace

IrFileResult readWavFile(const std::string& path, double rate) {
    // read allocates for the file, the samples and the mix; any of these may throw, and here it
    // becomes an ordinary failure.
    try {
        return read(path, rate);
    } catch (const std::bad_alloc&) {
        return failure("not enough memory for the WAV data");
    }
}

}  // namespace vesh::dsp
