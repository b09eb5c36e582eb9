/*
 * Checks the way from WAV bytes to a playable response: parseWavData decodes an image in memory,
 * loadWavFile does the same for a path, and prepareMono and prepareStereo resample the decoded
 * samples and scale them to the IR level. Decoding fills a WavData that the prepare calls only
 * read. Failures return false with a message and clear the results, also when these held older
 * data. Messages are compared whole, so a change of wording has to be made here too.
 */
#include "dsp/ir/wav_data.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/ir/ir_level.h"
#include "tests/dsp/ir/wav_fixture.h"

namespace {

namespace w = vesh::test::wav;
using vesh::dsp::WavData;

// Puts the frames in interleaved order, left first, as a WAV data chunk stores them.
w::Bytes stereo16(const std::vector<std::pair<double, double>>& frames) {
    std::vector<double> flat;
    for (auto [l, r] : frames) {
        flat.push_back(l);
        flat.push_back(r);
    }
    return w::pcm16(flat);
}

TEST(ParseWavData, DecodesEveryEncoding) {
    w::Bytes pcm24, pcm32, f32, f64, nonFinite, wide;
    // Full scale is 2^23: 0x400000 decodes to 0.5 and -0x800000 to -1.0. The value -1 is stored as
    // three 0xFF bytes and comes out right only if the sign is extended from bit 23.
    w::put24(pcm24, 0x400000);
    w::put24(pcm24, -0x800000);
    w::put24(pcm24, -1);
    // Full scale is 2^31 here, so these are 0.5 and -1.0.
    w::put32(pcm32, 0x40000000u);
    w::put32(pcm32, 0x80000000u);
    w::putFloat(f32, 0.25f);
    w::putFloat(f32, -0.75f);
    w::putDouble(f64, 0.125);
    w::putDouble(f64, -1e-3);
    w::putFloat(nonFinite, NAN);
    w::putFloat(nonFinite, INFINITY);
    // A finite sample after the two others shows that they are replaced by zero, not dropped.
    w::putFloat(nonFinite, 0.5f);
    // Block align 8: each 16-bit stereo frame is followed by 4 spare bytes.
    for (auto [l, r] : {std::pair{0.5, -0.5}, std::pair{0.25, 0.75}}) {
        auto f = stereo16({{l, r}});
        wide.insert(wide.end(), f.begin(), f.end());
        // The spare bytes are not zero, so a reader that advanced by 4 instead of the block align
        // of 8 would produce wrong samples.
        wide.insert(wide.end(), {0x11, 0x22, 0x33, 0x44});
    }
    const w::Format stereoFmt{.channels = 2};

    struct Case {
        const char* name;
        w::Bytes file;
        int channels, bits;
        bool isFloat;
        double rate;
        // mono is the mean of all channels: 0.5 and -0.25 give 0.125. left and right are filled
        // for exactly two channels and stay empty otherwise.
        std::vector<double> mono, left, right;
    };
    // 8-bit samples are unsigned around 128, so 0, 128 and 255 become -1, 0 and 127/128. Chunks
    // may come in any order, and skipping the three-byte LIST chunk must include its pad byte, or
    // the data chunk after it is missed. A data chunk that declares 1000 bytes but holds 6 yields
    // the three samples present. The last two cases are the ends of the accepted rate range.
    const Case cases[] = {
        {"pcm8", w::file({.bits = 8}, {0, 128, 255}), 1, 8, false, 48000, {-1.0, 0.0, 127.0 / 128}, {}, {}},
        {"pcm16", w::file({.rate = 44100}, w::pcm16({0.5, -0.25, -1.0})), 1, 16, false, 44100, {0.5, -0.25, -1.0}, {}, {}},
        {"pcm24", w::file({.bits = 24}, pcm24), 1, 24, false, 48000, {0.5, -1.0, -1.0 / 8388608}, {}, {}},
        {"pcm32", w::file({.bits = 32}, pcm32), 1, 32, false, 48000, {0.5, -1.0}, {}, {}},
        {"float32", w::file({.tag = 3, .bits = 32}, f32), 1, 32, true, 48000, {0.25, -0.75}, {}, {}},
        {"float64", w::file({.tag = 3, .bits = 64}, f64), 1, 64, true, 48000, {0.125, -1e-3}, {}, {}},
        {"extensible float", w::file({.tag = 0xFFFE, .bits = 32, .size = 40, .subTag = 3}, f32), 1, 32, true, 48000,
         {0.25, -0.75}, {}, {}},
        {"non-finite as zero", w::file({.tag = 3, .bits = 32}, nonFinite), 1, 32, true, 48000, {0.0, 0.0, 0.5}, {}, {}},
        {"stereo", w::file(stereoFmt, stereo16({{0.5, -0.25}, {1.0 - 1.0 / 32768, 0.0}})), 2, 16, false, 48000,
         {0.125, 0.5 - 0.5 / 32768}, {0.5, 1.0 - 1.0 / 32768}, {-0.25, 0.0}},
        {"three channels averaged", w::file({.channels = 3}, w::pcm16({0.5, 0.25, -0.375})), 3, 16, false, 48000,
         {0.125}, {}, {}},
        {"block align 8", w::file({.channels = 2, .blockAlign = 8}, wide), 2, 16, false, 48000, {0.0, 0.5},
         {0.5, 0.25}, {-0.5, 0.75}},
        {"data before fmt", w::riff({w::chunk("data", w::pcm16({0.5})), w::chunk("fmt ", w::fmt({}))}), 1, 16, false,
         48000, {0.5}, {}, {}},
        {"odd chunk skipped", w::riff({w::chunk("fmt ", w::fmt({})), w::chunk("LIST", {1, 2, 3}), w::chunk("data", w::pcm16({0.25}))}),
         1, 16, false, 48000, {0.25}, {}, {}},
        {"declared size past the end", w::riff({w::chunk("fmt ", w::fmt({})), w::chunk("data", w::pcm16({0.5, 0.25, -0.5}), 1000)}),
         1, 16, false, 48000, {0.5, 0.25, -0.5}, {}, {}},
        {"lowest rate", w::file({.rate = 8000}, w::pcm16({0.5})), 1, 16, false, 8000, {0.5}, {}, {}},
        {"highest rate", w::file({.rate = 768000}, w::pcm16({0.5})), 1, 16, false, 768000, {0.5}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavData data;
        std::string error;
        ASSERT_TRUE(vesh::dsp::parseWavData(c.file, data, error)) << error;
        EXPECT_EQ(data.channels, c.channels);
        EXPECT_EQ(data.bitsPerSample, c.bits);
        EXPECT_EQ(data.isFloat, c.isFloat);
        EXPECT_EQ(data.sampleRate, c.rate);
        EXPECT_EQ(data.isStereo(), c.channels == 2);
        // ASSERT_EQ returns only from this lambda, so a wrong length in one channel does not stop
        // the checks of the others.
        auto expectSamples = [](const std::vector<double>& got, const std::vector<double>& want) {
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
        };
        expectSamples(data.mono, c.mono);
        expectSamples(data.left, c.left);
        expectSamples(data.right, c.right);
    }
}

TEST(ParseWavData, RefusesDamagedFilesWithTheirMessage) {
    const w::Bytes samples = w::pcm16({0.5, 0.25});
    w::Bytes shortFmt = w::riff({w::chunk("fmt ", w::fmt({}))});
    // Cutting the finished image leaves the sizes declared in its headers unchanged.
    shortFmt.resize(shortFmt.size() - 4);  // fmt declares 16 bytes, 12 present
    struct Case {
        const char* name;
        w::Bytes file;
        std::string message;
    };
    // Format tag 0 is reported just like a missing fmt chunk. Rates 7999 and 768001 lie one step
    // outside the range accepted above. A block align of 2 cannot hold a 16-bit stereo frame of 4
    // bytes. In "less than a frame" the builder adds a pad byte, which makes 4 bytes in the file,
    // but the reader must go by the declared 3 and find no whole frame.
    const Case cases[] = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF/WAVE file"},
        {"not WAVE", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF/WAVE file"},
        {"header only", w::riff({}), "no fmt chunk"},
        {"no fmt", w::riff({w::chunk("data", samples)}), "no fmt chunk"},
        {"format tag 0", w::file({.tag = 0}, samples), "no fmt chunk"},
        {"fmt of 14 bytes", w::file({.size = 14}, samples), "truncated fmt chunk"},
        {"fmt cut off", shortFmt, "truncated fmt chunk"},
        {"extensible of 38 bytes", w::file({.tag = 0xFFFE, .bits = 32, .size = 38, .subTag = 3}, samples),
         "truncated WAVE_FORMAT_EXTENSIBLE"},
        {"no data", w::riff({w::chunk("fmt ", w::fmt({}))}), "no data chunk"},
        {"no channels", w::file({.channels = 0}, samples), "invalid channel count or sample rate"},
        {"rate 0", w::file({.rate = 0}, samples), "invalid channel count or sample rate"},
        {"rate 1 Hz", w::file({.rate = 1}, samples), "invalid channel count or sample rate"},
        {"rate 7999", w::file({.rate = 7999}, samples), "invalid channel count or sample rate"},
        {"rate 768001", w::file({.rate = 768001}, samples), "invalid channel count or sample rate"},
        {"rate 4 GHz", w::file({.rate = 4000000000u}, samples), "invalid channel count or sample rate"},
        {"adpcm", w::file({.tag = 2, .bits = 4}, samples), "unsupported WAV encoding (format 2, 4 bit)"},
        {"pcm 12", w::file({.bits = 12}, samples), "unsupported WAV encoding (format 1, 12 bit)"},
        {"float 16", w::file({.tag = 3, .bits = 16}, samples), "unsupported WAV encoding (format 3, 16 bit)"},
        {"block align 2 on stereo", w::file({.channels = 2, .blockAlign = 2}, samples), "invalid block align"},
        {"empty data", w::file({}, {}), "empty data chunk"},
        {"less than a frame", w::file({.channels = 2}, {1, 2, 3}), "empty data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavData data;
        // Old contents that a failed parse has to clear.
        data.mono = {1.0};
        data.sampleRate = 5;
        std::string error;
        EXPECT_FALSE(vesh::dsp::parseWavData(c.file, data, error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(data.mono.empty());
        EXPECT_EQ(data.sampleRate, 0.0);
        EXPECT_EQ(data.channels, 0);
    }
}

TEST(ParseWavData, ReadsAtMostFourSecondsAtTheFilesRate) {
    // 10 s of audio, of which 4 * 44100 = 176400 samples are kept. The rest is dropped without an
    // error, whereas GeneratedCabLoader::loadFile refuses such a file.
    const w::Bytes file = w::file({.rate = 44100}, w::Bytes(10 * 44100 * 2, 0x10));
    WavData data;
    std::string error;
    ASSERT_TRUE(vesh::dsp::parseWavData(file, data, error)) << error;
    EXPECT_EQ(data.mono.size(), 4u * 44100);
}

TEST(LoadWavFile, ReadsAFileAndNamesThePathOnFailure) {
    // Two channels of 3 bytes make 6 bytes a frame, so 1000 frames. The name also covers paths
    // with non-ASCII characters.
    const w::TempFile file(w::file({.channels = 2, .bits = 24}, w::Bytes(1000 * 6, 0x20)), "stéréo.wav");
    WavData data;
    std::string error;
    ASSERT_TRUE(vesh::dsp::loadWavFile(file.path(), data, error)) << error;
    EXPECT_EQ(data.mono.size(), 1000u);
    EXPECT_EQ(data.left.size(), 1000u);
    EXPECT_EQ(data.right.size(), 1000u);

    const auto missing = file.dir() / "missing.wav";
    // data still holds the samples of the successful load, so the check on mono below shows that a
    // failed open clears them.
    EXPECT_FALSE(vesh::dsp::loadWavFile(missing, data, error));
    EXPECT_EQ(error, "cannot open file: " + missing.string());
    EXPECT_TRUE(data.mono.empty());
    // A directory exists but is no readable file, and must give the same message as a missing one.
    EXPECT_FALSE(vesh::dsp::loadWavFile(file.dir(), data, error));
    EXPECT_EQ(error, "cannot open file: " + file.dir().string());
}

TEST(LoadWavFile, RefusesFilesOver64MiB) {
    const w::TempFile file(w::file({}, w::pcm16({0.5})));
    // One byte over the limit of 67108864.
    std::filesystem::resize_file(file.path(), (64u << 20) + 1);  // sparse: no 64 MiB written
    WavData data;
    std::string error;
    EXPECT_FALSE(vesh::dsp::loadWavFile(file.path(), data, error));
    EXPECT_EQ(error, "file too large (over 64 MiB): " + file.path().string());
}

// Sum of squares; its square root is the norm that irTargetNorm refers to.
double energy(const std::vector<double>& x) {
    double e = 0.0;
    for (double v : x) e += v * v;
    return e;
}

// Uses EXPECT_TRUE because the ASSERT macros need a function that returns void.
WavData decoded(const w::Bytes& file) {
    WavData data;
    std::string error;
    EXPECT_TRUE(vesh::dsp::parseWavData(file, data, error)) << error;
    return data;
}

TEST(WavDataPrepare, ScalesToTheIrLevel) {
    const WavData mono = decoded(w::file({.rate = 44100}, w::pcm16({0.5, -0.25, 0.125, 0.0, 0.3})));
    std::vector<double> out;
    std::string error;
    ASSERT_TRUE(mono.prepareMono(48000, &out, &error)) << error;
    // 5 * 48000 / 44100 = 5.44, rounded up to 6.
    EXPECT_EQ(out.size(), 6u);
    EXPECT_NEAR(std::sqrt(energy(out)), vesh::dsp::irTargetNorm(48000), 1e-12);

    // One silent channel: one common factor, mean energy = level^2.
    const WavData stereo = decoded(w::file({.channels = 2}, stereo16({{0.5, 0.0}, {-0.25, 0.0}, {0.125, 0.0}})));
    std::vector<double> left, right;
    // A factor for each channel would change the balance between them and could not be formed for
    // the silent one. Three samples at 48 kHz become six at 96 kHz.
    ASSERT_TRUE(stereo.prepareStereo(96000, &left, &right, &error)) << error;
    ASSERT_EQ(left.size(), 6u);
    ASSERT_EQ(right.size(), 6u);
    EXPECT_NEAR((energy(left) + energy(right)) / 2, std::pow(vesh::dsp::irTargetNorm(96000), 2), 1e-12);
    EXPECT_EQ(energy(right), 0.0);
}

TEST(WavDataPrepare, ReportsWhyNothingCanBePlayed) {
    const WavData silentMono = decoded(w::file({}, w::pcm16({0.0, 0.0, 0.0})));
    const WavData silentStereo = decoded(w::file({.channels = 2}, stereo16({{0.0, 0.0}, {0.0, 0.0}})));
    const WavData mono = decoded(w::file({}, w::pcm16({0.5})));
    struct Case {
        const char* name;
        // A reference to one of the locals above, which outlive the table.
        const WavData& data;
        bool stereo;
        double rate;
        std::string message;
    };
    // "rate 0 stereo" uses the silent file but expects the resampling message, so the check for an
    // empty result has to come before the check for silence.
    const Case cases[] = {
        {"silent mono", silentMono, false, 48000, "IR is silent"},
        {"silent stereo", silentStereo, true, 48000, "IR is silent"},
        {"rate 0 mono", mono, false, 0, "empty IR after resampling"},
        {"rate 0 stereo", silentStereo, true, 0, "empty IR after resampling"},
        {"mono as stereo", mono, true, 48000, "not a stereo IR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that a failure empties the outputs. The mono call never
        // receives b, so b is checked for stereo only.
        std::vector<double> a{1.0}, b{1.0};
        std::string error;
        const bool ok = c.stereo ? c.data.prepareStereo(c.rate, &a, &b, &error) : c.data.prepareMono(c.rate, &a, &error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(a.empty());
        if (c.stereo) {
            EXPECT_TRUE(b.empty());
        }
    }
}

}  // namespace
