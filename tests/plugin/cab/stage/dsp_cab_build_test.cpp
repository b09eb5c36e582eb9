/*
 * Sets up a cabinet stage without a worker, takes a snapshot of its settings and builds the
 * impulse response (IR) from it on the test's own thread. The expected result is computed
 * independently: the IRs the test folder holds are summed with hand-worked weights, signs and
 * delays, then compared with the built source. The later tests go below that level, to the IR
 * cache and to the static weight and mix functions. Settings persist in the stage from one build
 * to the next, so a case that reuses it sets again whatever an earlier case changed.
 */
#include <array>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/cab/user_wav_cab_ir.h"
#include "dsp/ir/generated_cab.h"
#include "plugin/cab/stage/dsp_cab.h"
#include "tests/plugin/cab/cab_ir_folder_fixture.h"

namespace {

using OlvarenVesh::CabConfig;
using OlvarenVesh::CabMicSel;
using OlvarenVesh::DspCab;
using vesh::test::CabIrFolder;
using vesh::test::decayingIr;
using vesh::test::expectNearIr;
using vesh::test::irOfFile;

constexpr float kFirstOffset[5] = {0, 0, 0, 0, 0};

// Sums the parts, each times its weight, into an IR as long as the furthest-reaching part. Only
// the last part is delayed: parts of 300 and 200 samples with an offset of 480 give max(300, 680)
// = 680 samples. The room therefore has to be listed last.
std::vector<double> weighted(std::initializer_list<std::pair<double, const std::vector<double>*>> parts,
                             size_t offsetOfLast = 0) {
    size_t length = 0, i = 0;
    for (auto [w, ir] : parts) length = std::max(length, ir->size() + (++i == parts.size() ? offsetOfLast : 0));
    std::vector<double> sum(length, 0.0);
    // The length loop left the counter at the number of parts; without this reset no part would
    // count as the last and the offset would be lost.
    i = 0;
    for (auto [w, ir] : parts) {
        const size_t start = ++i == parts.size() ? offsetOfLast : 0;
        for (size_t n = 0; n < ir->size(); ++n) sum[start + n] += w * (*ir)[n];
    }
    return sum;
}

// A build without a source or left side gives a shared empty vector, so a comparison fails instead
// of dereferencing null. Otherwise the reference points into the build, which must outlive its
// use.
const std::vector<double>& leftOf(const DspCab::BuiltPair& build) {
    static const std::vector<double> none;
    return build.source && build.source->irLeft() ? *build.source->irLeft() : none;
}

// A user IR as the stage prepares it at 48 kHz.
std::unique_ptr<vesh::dsp::UserWavCabIR> preparedUserIr(const std::string& path) {
    vesh::dsp::WavData wav;
    std::string error;
    // EXPECT rather than ASSERT, because an ASSERT can only return from a void function; after a
    // failed load the helper goes on and returns a source anyway.
    EXPECT_TRUE(vesh::dsp::loadWavFile(path, wav, error)) << error;
    auto source = vesh::dsp::makeUserWavCabIR();
    EXPECT_TRUE(source->prepareIr(wav));
    return source;
}

class DspCabBuild : public ::testing::Test {
protected:
    CabIrFolder folder;
    DspCab cab{folder.irText(), nullptr};
    // Both reference IRs are read while the fixture is constructed, so they stay usable after a
    // test deletes the files.
    std::vector<double> ir1 = irOfFile(folder.pack0File(0));
    std::vector<double> ir2 = irOfFile(folder.pack1File());

    std::unique_ptr<DspCab::BuiltPair> build() { return cab.buildIrPair(cab.configSnapshot()); }
    // Mic 1 gets code 0 and mic 2 code 1, neither inverted. A test that wants another polarity or
    // code must set it after this call, which would otherwise overwrite it.
    void twoPacks(float level1, float level2) {
        cab.setCabCode(0);
        cab.setMic1Selection(kFirstOffset);
        cab.setMic1Level(level1, false);
        cab.setMic2(true, 1, kFirstOffset, level2, false);
    }
};

// With one mic there is nothing to mix: the build hands out the mic's own source, and the
// inversion travels as a gain of -1 beside it. That is why the IR can be compared exactly and
// still has its original sign.
TEST_F(DspCabBuild, ASingleInvertedMicPlaysItsOwnSourceUncached) {
    const std::string user = folder.writeWav("user.wav", {decayingIr(300, 1)});
    cab.setUserIrPath(0, user);
    struct Case {
        int code;
        const char* kind;
        std::vector<double> ir;
    };
    const Case cases[] = {
        {0, "mic_pack", ir1},
        {6, "synth", irOfFile(folder.synthFile("modern_4x12.wav"))},
        {5, "synth", vesh::dsp::generatedCabIr(48000)},
        {9, "user_wav", *preparedUserIr(user)->irLeft()},
    };
    for (const auto& c : cases) {
        cab.setCabCode(c.code);
        cab.setMic1Level(0.3f, true);
        const auto b = build();
        ASSERT_NE(b->source, nullptr) << c.code;
        EXPECT_STREQ(b->source->kind(), c.kind);
        EXPECT_EQ(b->gain, -1.0f);
        EXPECT_EQ(leftOf(*b), c.ir) << c.code;
        // A single mic's level is no part of the build.
        EXPECT_EQ(b->config.mic1Level, 0.0f);
    }
    // Four single-mic builds have left no cache entry; the cache holds IRs that go into a mix.
    EXPECT_EQ(cab.cachedIrCount(), 0u);
}

TEST_F(DspCabBuild, MixesMicsByTheirRelativeLevels) {
    struct Case {
        float level1, level2;
        double w1, w2;
    };
    // Each weight is the mic's level over the sum of levels: 1.0 and 0.5 give 1 / 1.5 = 2/3 and
    // 0.5 / 1.5 = 1/3. Two levels of zero would divide by zero, so the mics share equally instead.
    const Case cases[] = {{0.8f, 0.2f, 0.8, 0.2}, {0.5f, 0.5f, 0.5, 0.5}, {0.0f, 0.0f, 0.5, 0.5}, {1.0f, 0.5f, 2.0 / 3, 1.0 / 3}};
    for (const auto& c : cases) {
        twoPacks(c.level1, c.level2);
        const auto b = build();
        ASSERT_NE(b->source, nullptr);
        EXPECT_STREQ(b->source->kind(), "impulse");
        EXPECT_EQ(b->gain, 1.0f);
        EXPECT_FALSE(b->source->isStereo());
        expectNearIr(leftOf(*b), weighted({{c.w1, &ir1}, {c.w2, &ir2}}), 1e-7);
    }
}

// Unlike a single mic's, an inversion here is applied to that mic's samples before summing, since
// one gain for the whole build could not flip just one of two mics. The build's gain stays 1.
TEST_F(DspCabBuild, PolaritiesAreInsideTheMix) {
    twoPacks(0.5f, 0.5f);
    cab.setMic1Level(0.5f, true);
    const auto b = build();
    EXPECT_EQ(b->gain, 1.0f);
    expectNearIr(leftOf(*b), weighted({{-0.5, &ir1}, {0.5, &ir2}}), 1e-7);
}

TEST_F(DspCabBuild, AMicWithoutIrLeavesTheOtherAtFullWeight) {
    struct Case {
        const char* name;
        int code2;
        std::string userPath;
    };
    const Case cases[] = {
        {"missing user file", 9, (folder.ir() / "gone.wav").string()},
        {"code without entry", 12, ""},
        {"code out of range", 16, ""},
    };
    for (const auto& c : cases) {
        cab.setUserIrPath(1, c.userPath);
        twoPacks(0.8f, 0.2f);
        // Has to follow twoPacks, which puts mic 2 on code 1.
        cab.setMic2(true, c.code2, kFirstOffset, 0.2f, false);
        const auto b = build();
        ASSERT_NE(b->source, nullptr) << c.name;
        expectNearIr(leftOf(*b), ir1);
    }
}

// One stereo part makes the whole mix stereo. The mono mic then enters both sides with the same
// weight, while the user IR gives each side its own channel.
TEST_F(DspCabBuild, AMonoMicWithAStereoUserMicMixesEachSide) {
    const std::string stereo = folder.writeWav("stereo.wav", {decayingIr(400, 2), decayingIr(600, 3)});
    const auto user = preparedUserIr(stereo);
    cab.setUserIrPath(1, stereo);
    twoPacks(0.75f, 0.25f);
    cab.setMic2(true, 9, kFirstOffset, 0.25f, false);
    const auto b = build();
    ASSERT_NE(b->source, nullptr);
    ASSERT_TRUE(b->source->isStereo());
    expectNearIr(*b->source->irLeft(), weighted({{0.75, &ir1}, {0.25, user->irLeft()}}));
    expectNearIr(*b->source->irRight(), weighted({{0.75, &ir1}, {0.25, user->irRight()}}));
}

TEST_F(DspCabBuild, TheRoomStartsAfterItsPreDelay) {
    struct Case {
        float predelayMs;
        size_t offset;
    };
    // At 48 samples per millisecond, 10 ms is 480 samples. 150 ms is held to 100 ms, or 4800
    // samples, and NaN counts as no delay.
    const Case cases[] = {{10.0f, 480}, {150.0f, 4800}, {0.0f, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        cab.setCabCode(0);
        cab.setMic1Selection(kFirstOffset);
        cab.setMic1Level(0.6f, false);
        cab.setRoom(true, 0, 0.2f, 0.4f, c.predelayMs, false);
        const CabConfig config = cab.configSnapshot();
        // The expected room is made from the same mic IR the build uses. It comes back undelayed;
        // the pre-delay enters only when the parts are mixed, hence the offset passed to the
        // reference sum.
        const auto room = cab.buildRoomIr(config, DspCab::IrPair::fromCabIR(cab.makeMicSource(config.mic1, 0, false).get()));
        ASSERT_NE(room, nullptr);
        const auto b = cab.buildIrPair(config);
        ASSERT_NE(b->source, nullptr);
        expectNearIr(leftOf(*b), weighted({{0.6, &ir1}, {0.4, &room->left}}, c.offset), 1e-7);
    }
}

TEST_F(DspCabBuild, AGeneratedRoomPlaysAloneWhenNoMicGivesAnIr) {
    cab.setCabCode(12);
    cab.setMic2(true, 13, kFirstOffset, 0.5f, false);
    cab.setRoom(true, 0, 0.5f, 0.1f, 0.0f, true);
    const CabConfig config = cab.configSnapshot();
    const auto room = cab.buildRoomIr(config, nullptr);
    ASSERT_NE(room, nullptr);
    const auto b = cab.buildIrPair(config);
    ASSERT_NE(b->source, nullptr);
    expectNearIr(leftOf(*b), weighted({{-1.0, &room->left}}));

    // Built on the filter cabinet: about its length plus the room's tail.
    EXPECT_GT(room->left.size(), vesh::dsp::generatedCabIr(48000).size());
}

// A room type that yields nothing must not take weight from the mic, even at level 0.9. With the
// mic gone as well, the build has no source, whereas type 0 would still generate a room.
TEST_F(DspCabBuild, RoomTypesTwoToSevenGiveNoRoom) {
    for (int type = 2; type <= 7; ++type) {
        cab.setCabCode(0);
        cab.setMic1Selection(kFirstOffset);
        cab.setMic1Level(0.2f, false);
        cab.setRoom(true, type, 0.5f, 0.9f, 10.0f, false);
        auto b = build();
        ASSERT_NE(b->source, nullptr) << type;
        expectNearIr(leftOf(*b), ir1);

        cab.setCabCode(12);
        b = build();
        EXPECT_EQ(b->source, nullptr) << type;
    }
}

TEST_F(DspCabBuild, ALevelChangeRemixesFromTheCache) {
    twoPacks(0.8f, 0.2f);
    ASSERT_NE(build()->source, nullptr);
    EXPECT_EQ(cab.cachedIrCount(), 2u);
    // With the files gone, the next build can get its IRs only from the cache. Levels are not part
    // of what is cached, so the new weights 0.8 / 1.4 and 0.6 / 1.4 apply to the same two entries.
    std::filesystem::remove_all(folder.ir() / "mic_position");

    cab.setMic2(true, 1, kFirstOffset, 0.6f, false);
    const auto b = build();
    ASSERT_NE(b->source, nullptr);
    expectNearIr(leftOf(*b), weighted({{0.8 / 1.4, &ir1}, {0.6 / 1.4, &ir2}}), 1e-7);
    EXPECT_EQ(cab.cachedIrCount(), 2u);
}

// The cache does not notice that a file's content changed. Setting the path again, even to the
// same text, is what makes the next build read the file.
TEST_F(DspCabBuild, SettingTheSameUserPathAgainLoadsItAnew) {
    const std::string path = folder.writeWav("user.wav", {decayingIr(300, 4)});
    cab.setUserIrPath(1, path);
    twoPacks(0.5f, 0.5f);
    cab.setMic2(true, 9, kFirstOffset, 0.5f, false);
    const auto first = build();

    folder.writeWav("user.wav", {decayingIr(500, 5)});
    const auto cached = build();
    EXPECT_EQ(leftOf(*cached), leftOf(*first));

    cab.setUserIrPath(1, path);
    const auto fresh = build();
    expectNearIr(leftOf(*fresh), weighted({{0.5, &ir1}, {0.5, preparedUserIr(path)->irLeft()}}));
}

// The slot follows the microphone, not the code: both mics are on code 9, yet mic 1 reads slot 0
// and mic 2 slot 1.
TEST_F(DspCabBuild, MicTwoOnTheUserCodePlaysSlotOne) {
    const std::string slot0 = folder.writeWav("slot0.wav", {decayingIr(300, 6)});
    const std::string slot1 = folder.writeWav("slot1.wav", {decayingIr(350, 7)});
    cab.setUserIrPath(0, slot0);
    cab.setUserIrPath(1, slot1);
    cab.setCabCode(9);
    cab.setMic1Level(0.5f, false);
    cab.setMic2(true, 9, kFirstOffset, 0.5f, false);
    const auto b = build();
    ASSERT_NE(b->source, nullptr);
    expectNearIr(leftOf(*b), weighted({{0.5, preparedUserIr(slot0)->irLeft()}, {0.5, preparedUserIr(slot1)->irLeft()}}));
}

TEST_F(DspCabBuild, CodesWithoutASourceGiveNone) {
    for (int code : {-1, 10, 12, 15, 16, 1000}) {
        cab.setCabCode(code);
        EXPECT_EQ(build()->source, nullptr) << code;
        CabMicSel sel;
        sel.code = code;
        EXPECT_EQ(cab.makeMicSource(sel, 0, false), nullptr) << code;
    }
    // Code 9 without a path.
    cab.setCabCode(9);
    EXPECT_EQ(build()->source, nullptr);
}

// An error differs from a missing file, which only drops its own mic. Here the build object is
// still returned, but without a source and with gain 1, even though the mic is inverted.
TEST_F(DspCabBuild, AnErrorInsideABuildEndsItWithoutSourceAndUnitGain) {
    const std::string refused = "\xff\xfe.wav";
    cab.setUserIrPath(0, refused);
    cab.setCabCode(9);
    cab.setMic1Level(1.0f, true);
    auto b = build();
    EXPECT_EQ(b->source, nullptr);
    EXPECT_EQ(b->gain, 1.0f);

    // In a mix, the whole build ends: microphone 1 is dropped too.
    cab.setUserIrPath(1, refused);
    twoPacks(0.5f, 0.5f);
    cab.setMic2(true, 9, kFirstOffset, 0.5f, false);
    b = build();
    EXPECT_EQ(b->source, nullptr);
    EXPECT_EQ(b->gain, 1.0f);
}

TEST(DspCabFolder, AnIrFolderThatCannotBeNamedGivesNoSource) {
    DspCab cab("\xff/ir", nullptr);
    // Code 5 is among them although its IR is generated: the folder's error ends that build too.
    for (int code : {0, 5, 6}) {
        cab.setCabCode(code);
        const auto b = cab.buildIrPair(cab.configSnapshot());
        EXPECT_EQ(b->source, nullptr) << code;
    }
}

TEST(DspCabCache, KeepsEightEntriesAndCachesNullButNotErrors) {
    DspCab cab("", nullptr);
    int calls = 0;
    auto key = [](int i) {
        DspCab::IrCacheKey k;
        k.selA.code = 0;
        // Sixteenths are exact in a float, so each index gives a distinct key that differs in this
        // one selector only.
        k.selA.selectors[0] = static_cast<float>(i) / 16;
        return k;
    };
    auto builder = [&] {
        ++calls;
        return DspCab::IrPairPtr{};
    };
    // Nine keys make nine builder calls, and the ninth entry pushes out key 0, the oldest.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cab.cachedIr(key(i), builder), nullptr);
    EXPECT_EQ(calls, 9);
    EXPECT_EQ(cab.cachedIrCount(), 8u);
    cab.cachedIr(key(8), builder);  // a cached null is a hit
    cab.cachedIr(key(1), builder);
    EXPECT_EQ(calls, 9);
    cab.cachedIr(key(0), builder);  // evicted
    EXPECT_EQ(calls, 10);

    auto throwing = [&]() -> DspCab::IrPairPtr {
        ++calls;
        throw std::runtime_error("no");
    };
    // A throw stores nothing, so the second attempt calls the builder again: 10 + 2 = 12 calls,
    // with the entry count unchanged.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_THROW(cab.cachedIr(key(20), throwing), std::runtime_error);
    EXPECT_EQ(calls, 12);
    EXPECT_EQ(cab.cachedIrCount(), 8u);
}

TEST(DspCabMix, WeightsAndPartsFollowTheirRules) {
    // Arguments are which parts exist and their levels. An absent part gets 0 whatever its level,
    // present parts that are all at 0 share equally, and a negative level counts as 0.
    EXPECT_EQ(DspCab::mixWeights({true, false, true}, {0.0, 0.7, 0.0}), (std::array<double, 3>{0.5, 0.0, 0.5}));
    EXPECT_EQ(DspCab::mixWeights({true, true, true}, {-1.0, 0.25, 0.75}), (std::array<double, 3>{0.0, 0.25, 0.75}));
    EXPECT_EQ(DspCab::mixWeights({false, false, false}, {1.0, 1.0, 1.0}), (std::array<double, 3>{0.0, 0.0, 0.0}));

    const std::vector<double> a = {1, 2}, b = {4};
    // Part a gives 0.5 and 1.0. Part b, inverted and delayed by 3, puts -(4 * 0.25) = -1 at index
    // 3, so index 2 stays 0 and the length is 3 + 1 = 4. The null part is skipped despite its
    // weight.
    EXPECT_EQ(DspCab::mixParts({&a, &b, nullptr}, {0.5, 0.25, 1.0}, {false, true, false}, {0, 3, 0}),
              (std::vector<double>{0.5, 1.0, 0.0, -1.0}));
    // A part with weight 0 does not lengthen the mix.
    EXPECT_EQ(DspCab::mixParts({&a, &b, nullptr}, {1.0, 0.0, 0.0}, {false, false, false}, {0, 5, 0}), a);
    EXPECT_TRUE(DspCab::mixParts({nullptr, nullptr, nullptr}, {1, 1, 1}, {false, false, false}, {0, 0, 0}).empty());
}

}  // namespace
