#include "tools/make-ir-pack/ir_pack_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/make-ir-pack/cab_ir_synth.h"

namespace {

namespace fs = std::filesystem;
using namespace vesh::irpack;
using vesh::test::readFile;
using vesh::test::TempDir;

uint32_t le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Decodes the canonical 44-byte-header mono 24-bit file the writer makes.
std::vector<double> samplesOf(const std::string& wav) {
    std::vector<double> out;
    for (size_t at = 44; at + 3 <= 44 + le(wav, 40, 4); at += 3) {
        int32_t v = static_cast<int32_t>(le(wav, at, 3) << 8) >> 8;
        out.push_back(v / 8388607.0);
    }
    return out;
}

size_t firstNonZero(const std::vector<double>& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i;
}

// Share of the energy in the first difference: a plain treble measure.
double trebleShare(const std::vector<double>& s) {
    double all = 0, diff = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        all += s[i] * s[i];
        diff += (s[i] - s[i - 1]) * (s[i] - s[i - 1]);
    }
    return diff / all;
}

PackSpec smallPack() {
    PackSpec pack;
    pack.folder = "p";
    pack.code = 2;
    pack.name = "Small";
    pack.positions = {"Cap"};
    pack.mics = {"MK7"};
    pack.preamps = {"Clean Tone"};
    pack.rows = gridRows({1, 8}, {0, 3});
    pack.otherFields = {{"speaker", "S"}, {"cab", "C"}, {"size", "1x12"}};
    return pack;
}

TEST(IrPackWriter, WritesNamedTwentyFourBitWavsAtTheRequestedRate) {
    for (int rate : {48000, 44100, 96000}) {
        SCOPED_TRACE(rate);
        TempDir dir;
        std::string error;
        std::vector<std::string> names;
        ASSERT_TRUE(writePack(dir.path(), smallPack(), rate, error, &names)) << error;
        EXPECT_EQ(names, (std::vector<std::string>{"S Cap C 1x12 MK7 0in 1in Clean Tone.wav",
                                                   "S Cap C 1x12 MK7 3in 1in Clean Tone.wav",
                                                   "S Cap C 1x12 MK7 0in 8in Clean Tone.wav",
                                                   "S Cap C 1x12 MK7 3in 8in Clean Tone.wav"}));
        const std::string wav = readFile(dir / "mic_position/p" / names[0]);
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le(wav, 20, 2), 1u);  // PCM
        EXPECT_EQ(le(wav, 22, 2), 1u);  // mono
        EXPECT_EQ(le(wav, 24, 4), static_cast<uint32_t>(rate));
        EXPECT_EQ(le(wav, 32, 2), 3u);
        EXPECT_EQ(le(wav, 34, 2), 24u);
        const double ms = samplesOf(wav).size() * 1000.0 / rate;
        EXPECT_GE(ms, 19.9);
        EXPECT_LE(ms, 50.1);
        EXPECT_TRUE(fs::is_regular_file(dir / "mic_position/p/pack.json"));
    }
}

TEST(IrPackWriter, OnsetFollowsDistanceAndTrebleFallsWithOffset) {
    const int rate = 48000;
    TempDir dir;
    std::string error;
    std::vector<std::string> names;
    ASSERT_TRUE(writePack(dir.path(), smallPack(), rate, error, &names)) << error;
    auto read = [&](size_t i) { return samplesOf(readFile(dir / "mic_position/p" / names[i])); };
    const auto near0 = read(0), near3 = read(1), far0 = read(2);
    // 8 in at 343 m/s is 28.4 samples at 48 kHz, 1 in is 3.6.
    EXPECT_NEAR(static_cast<double>(firstNonZero(far0)), onsetSamples(8, rate), 1.0);
    EXPECT_NEAR(static_cast<double>(firstNonZero(near0)), onsetSamples(1, rate), 1.0);
    EXPECT_LT(trebleShare(near3), 0.7 * trebleShare(near0));
}

TEST(IrPackWriter, SameSeedSameFiles) {
    TempDir a, b;
    std::string error;
    std::vector<std::string> names;
    ASSERT_TRUE(writePack(a.path(), smallPack(), 48000, error, &names));
    ASSERT_TRUE(writePack(b.path(), smallPack(), 48000, error));
    for (const auto& name : names)
        EXPECT_EQ(readFile(a / "mic_position/p" / name), readFile(b / "mic_position/p" / name)) << name;
}

TEST(IrPackWriter, TemplateNamesAndNumbers) {
    std::string error;
    EXPECT_EQ(numberText(1), "1");
    EXPECT_EQ(numberText(0.5), "0.5");
    EXPECT_EQ(numberText(2.25), "2.25");
    EXPECT_EQ(wavNameFor("{position}  {mic}x {offset}in", {{"position", "Cap"}, {"mic", "A"}, {"offset", "1"}},
                         error),
              "Cap Ax 1in.wav");
    EXPECT_EQ(wavNameFor("{position} {mic}", {{"position", "Cap"}}, error), "");
    EXPECT_EQ(error, "no value for {mic}");
}

TEST(IrPackWriter, DemoFolderHoldsTheBundledFiles) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(writeDemoIrFolder(dir.path(), 48000, error)) << error;
    EXPECT_TRUE(fs::is_regular_file(dir / "mic_position/mics.json"));
    for (const auto& pack : demoPacks())
        EXPECT_TRUE(fs::is_regular_file(dir / "mic_position" / pack.folder / "pack.json")) << pack.folder;
    for (const char* synth : {"modern_4x12.wav", "vintage_2x12.wav", "small_combo.wav"}) {
        const std::string wav = readFile(dir / "synth" / synth);
        ASSERT_GT(wav.size(), 44u) << synth;
        EXPECT_EQ(le(wav, 34, 2), 24u);
    }
}

}  // namespace
