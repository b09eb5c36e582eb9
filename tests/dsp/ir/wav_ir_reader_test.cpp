/*
 * Checks readWavFile end to end: each test builds a WAV image in memory, and most hand it to
 * readBytes, which writes it to a temporary file and reads it back. Accepted files are compared
 * with a hand-written mono signal that atLevel brings to the norm the reader should deliver. That
 * keeps the expected values independent of the decoding, while irTargetNorm is shared with the
 * code under test. Refused files must give an exact message and an otherwise empty result.
 */
#include "dsp/ir/wav_ir_reader.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/ir/ir_level.h"
#include "tests/dsp/ir/wav_fixture.h"

namespace {

namespace w = vesh::test::wav;
using vesh::dsp::readWavFile;

// The temporary file must outlive the read, and it does: the return value is complete before the
// local object is destroyed.
vesh::dsp::IrFileResult readBytes(const w::Bytes& bytes, double rate) {
    const w::TempFile file(bytes);
    return readWavFile(file.path().string(), rate);
}

// The expected IR: the mono mix brought to the IR level.
std::vector<double> atLevel(std::vector<double> x, double rate) {
    // Sum of squares of the signal. It must not be zero, because the scaling below divides by its
    // root; that is why silence has a test of its own that does not come through here.
    double e = 0.0;
    for (double v : x) e += v * v;
    // Afterwards the root of the summed squares equals irTargetNorm(rate). For {0.5, -0.25} the
    // sum is 0.3125 and its root about 0.559, so the samples become about 0.894 and -0.447 times
    // the target.
    for (double& v : x) v *= vesh::dsp::irTargetNorm(rate) / std::sqrt(e);
    return x;
}

TEST(ReadWavFile, DecodesMixesAndLevels) {
    w::Bytes pcm24, pcm32, f32, nonFinite;
    // In 24 bits full scale is 2^23, so 0x400000 (2^22) stands for 0.5 and -0x200000 for -0.25.
    w::put24(pcm24, 0x400000);
    w::put24(pcm24, -0x200000);
    // The same two values in 32 bits: 2^30 / 2^31 is 0.5, and 0xE0000000 read as a signed number
    // is -2^29, which gives -0.25.
    w::put32(pcm32, 0x40000000u);
    w::put32(pcm32, 0xE0000000u);
    w::putFloat(f32, 0.25f);
    w::putFloat(f32, -0.75f);
    // NaN and infinity have to count as zero before the level is measured, since a single one of
    // them would spoil the sum of squares and with it the whole IR.
    w::putFloat(nonFinite, 0.5f);
    w::putFloat(nonFinite, NAN);
    w::putFloat(nonFinite, -INFINITY);
    struct Case {
        const char* name;
        w::Bytes file;
        std::vector<double> mono;
    };
    // The stereo case averages each frame: (0.5 + 0.25) / 2 = 0.375 and (-0.5 + 0) / 2 = -0.25.
    // The LIST chunk has an odd length of 3, so the data chunk is found only if the pad byte is
    // stepped over. The last case holds five 16-bit values for two channels, which is two whole
    // frames and a half; the half frame is dropped.
    const Case cases[] = {
        {"pcm16", w::file({}, w::pcm16({0.5, -0.25, 0.125})), {0.5, -0.25, 0.125}},
        {"pcm24", w::file({.bits = 24}, pcm24), {0.5, -0.25}},
        {"pcm32", w::file({.bits = 32}, pcm32), {0.5, -0.25}},
        {"float32", w::file({.tag = 3, .bits = 32}, f32), {0.25, -0.75}},
        {"extensible float", w::file({.tag = 0xFFFE, .bits = 32, .size = 40, .subTag = 3}, f32), {0.25, -0.75}},
        {"non-finite as zero", w::file({.tag = 3, .bits = 32}, nonFinite), {0.5, 0.0, 0.0}},
        {"stereo mixed", w::file({.channels = 2}, w::pcm16({0.5, 0.25, -0.5, 0.0})), {0.375, -0.25}},
        {"fmt of 18 bytes", w::file({.size = 18}, w::pcm16({0.5, 0.25})), {0.5, 0.25}},
        {"odd chunk before data", w::riff({w::chunk("fmt ", w::fmt({})), w::chunk("LIST", {1, 2, 3}), w::chunk("data", w::pcm16({0.25, 0.5}))}),
         {0.25, 0.5}},
        {"whole frames present", w::riff({w::chunk("fmt ", w::fmt({.channels = 2})), w::chunk("data", w::pcm16({0.5, 0.5, 0.25, 0.25, 0.125}), 10000)}),
         {0.5, 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = readBytes(c.file, 48000);
        // A failed ASSERT leaves the whole test, so later cases do not run; the trace names the
        // case that stopped it.
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.error.empty());
        EXPECT_EQ(result.sampleRate, 48000);
        const auto want = atLevel(c.mono, 48000);
        // Fatal, because the loop below indexes both vectors by the expected length.
        ASSERT_EQ(result.samples.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(result.samples[i], want[i], 1e-12) << i;
    }
}

TEST(ReadWavFile, ResamplesToTheRequestedRate) {
    // 441 samples at 44.1 kHz last 10 ms, which is 960 samples at 96 kHz.
    std::vector<double> x(441);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::exp(-static_cast<double>(i) / 40.0);
    const auto result = readBytes(w::file({.rate = 44100}, w::pcm16(x)), 96000);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.samples.size(), 960u);
    // The level has to hold for the resampled IR at the requested rate. Scaling first and
    // resampling afterwards with the norm of the file's own rate would fail here.
    double e = 0.0;
    for (double v : result.samples) e += v * v;
    EXPECT_NEAR(std::sqrt(e), vesh::dsp::irTargetNorm(96000), 1e-12);
}

TEST(ReadWavFile, SilenceAndRateZeroSucceed) {
    // With no energy there is nothing to scale by, so silence has to come back as the same zeros,
    // not as NaN from a division by zero.
    const auto silent = readBytes(w::file({}, w::pcm16({0.0, 0.0, 0.0})), 48000);
    ASSERT_TRUE(silent.ok);
    EXPECT_EQ(silent.samples, (std::vector<double>{0.0, 0.0, 0.0}));
    // A requested rate of 0 is no error: the result is ok but holds no samples.
    const auto noRate = readBytes(w::file({}, w::pcm16({0.5})), 0);
    EXPECT_TRUE(noRate.ok);
    EXPECT_TRUE(noRate.samples.empty());
}

TEST(ReadWavFile, ReadsTheWholeDataChunk) {
    // Six seconds with the only impulse in the last frame: nothing may be cut.
    w::Bytes data(6 * 48000 * 2, 0);
    // The last byte is the high byte of the last little-endian 16-bit sample, making it 0x4000, or
    // 0.5.
    data[data.size() - 1] = 0x40;
    const auto result = readBytes(w::file({}, data), 48000);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.samples.size(), 6u * 48000);
    // One lone impulse carries the whole norm, so after levelling it equals the target whatever
    // its height in the file.
    EXPECT_NEAR(result.samples.back(), vesh::dsp::irTargetNorm(48000), 1e-12);
}

// A fmt chunk of 38 or 16 bytes ends before the sub-format, which needs the 40 bytes used in the
// first test. At 16 and 24 bits the samples can still be read as integers; the 32-bit case is
// refused in the next test.
TEST(ReadWavFile, ExtensibleWithoutSubFormatIsDecodedByItsBitDepth) {
    w::Bytes pcm24;
    w::put24(pcm24, 0x400000);
    w::put24(pcm24, -0x200000);
    struct Case {
        const char* name;
        w::Bytes file;
        std::vector<double> mono;
    };
    const Case cases[] = {
        {"16 bit, fmt of 38 bytes", w::file({.tag = 0xFFFE, .size = 38}, w::pcm16({0.5, -0.25})), {0.5, -0.25}},
        {"24 bit, fmt of 38 bytes", w::file({.tag = 0xFFFE, .bits = 24, .size = 38}, pcm24), {0.5, -0.25}},
        {"16 bit, fmt of 16 bytes", w::file({.tag = 0xFFFE}, w::pcm16({0.25, 0.125})), {0.25, 0.125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = readBytes(c.file, 48000);
        ASSERT_TRUE(result.ok) << result.error;
        const auto want = atLevel(c.mono, 48000);
        ASSERT_EQ(result.samples.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(result.samples[i], want[i], 1e-12) << i;
    }
}

TEST(ReadWavFile, RefusesDamagedFilesWithTheirMessage) {
    const w::Bytes samples = w::pcm16({0.5, 0.25});
    struct Case {
        const char* name;
        w::Bytes file;
        std::string message;
    };
    // The messages also fix the order of the checks. A data chunk without any bytes is reported
    // like an absent one, and rates of 7999 and 768001 Hz probe the two ends of the accepted
    // range.
    const Case cases[] = {
        {"empty", {}, "not a RIFF file"},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF file"},
        {"not WAVE", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAVE file"},
        {"data before fmt", w::riff({w::chunk("data", samples), w::chunk("fmt ", w::fmt({}))}), "data chunk before fmt chunk"},
        {"8 bit", w::file({.bits = 8}, {1, 2}), "unsupported bit depth: 8"},
        {"64-bit float", w::file({.tag = 3, .bits = 64}, w::Bytes(16, 0)), "unsupported bit depth: 64"},
        {"12 bit", w::file({.bits = 12}, samples), "unsupported bit depth: 12"},
        {"no data", w::riff({w::chunk("fmt ", w::fmt({}))}), "no data chunk found"},
        {"empty data", w::file({}, {}), "no data chunk found"},
        // Limits that keep a damaged header from dividing by zero or asking
        // for gigabytes.
        {"fmt of 14 bytes", w::file({.size = 14}, samples), "truncated fmt chunk"},
        {"fmt cut off", w::Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0},
         "truncated fmt chunk"},
        {"no channels", w::file({.channels = 0}, samples), "invalid channel count or sample rate"},
        {"4 bits", w::file({.bits = 4}, samples), "unsupported bit depth: 4"},
        {"0 bits", w::file({.bits = 0}, samples), "unsupported bit depth: 0"},
        {"rate 1 Hz", w::file({.rate = 1}, samples), "invalid channel count or sample rate"},
        {"rate 7999", w::file({.rate = 7999}, samples), "invalid channel count or sample rate"},
        {"rate 768001", w::file({.rate = 768001}, samples), "invalid channel count or sample rate"},
        {"rate 4 GHz", w::file({.rate = 4000000000u}, samples), "invalid channel count or sample rate"},
        // 32 bits without the sub-format: integer or float is anybody's guess.
        {"32-bit extensible of 38 bytes", w::file({.tag = 0xFFFE, .bits = 32, .size = 38, .subTag = 3}, w::Bytes(8, 0)),
         "WAVE_FORMAT_EXTENSIBLE without its sub-format: 32-bit samples may be integer or float"},
        {"8-bit extensible of 38 bytes", w::file({.tag = 0xFFFE, .bits = 8, .size = 38}, samples), "unsupported bit depth: 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = readBytes(c.file, 48000);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.message);
        // A refusal must leave no half-decoded samples and no rate behind that a caller could
        // mistake for a result.
        EXPECT_TRUE(result.samples.empty());
        EXPECT_EQ(result.sampleRate, 0.0);
    }
}

TEST(ReadWavFile, NamesThePathOfAMissingOrHugeFile) {
    // A valid file, so that once it has grown below, its size is the only reason to refuse it.
    const w::TempFile file(w::file({}, w::pcm16({0.5})));
    const std::string missing = (file.dir() / "missing.wav").string();
    EXPECT_EQ(readWavFile(missing, 48000).error, "could not open file: " + missing);
    // A directory exists but cannot be read as a file, and it has to give the same message as a
    // path that does not exist.
    EXPECT_EQ(readWavFile(file.dir().string(), 48000).error, "could not open file: " + file.dir().string());

    // 64 << 20 is 67108864 bytes, and one more is the smallest size over the limit.
    std::filesystem::resize_file(file.path(), (64u << 20) + 1);  // sparse
    const auto result = readWavFile(file.path().string(), 48000);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "file too large (over 64 MiB): " + file.path().string());
}

}  // namespace
