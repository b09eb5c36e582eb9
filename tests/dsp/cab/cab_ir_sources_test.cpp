#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/cab/impulse_cab_ir.h"
#include "dsp/cab/synth_cab_ir.h"
#include "dsp/cab/user_wav_cab_ir.h"
#include "dsp/ir/generated_cab.h"
#include "tests/dsp/cab/cab_ir_fixture.h"

namespace {

using namespace vesh::dsp;
using vesh::test::decayingIr;
using vesh::test::expectConvolved;
using vesh::test::floatWav;
using vesh::test::whiteNoise;
namespace w = vesh::test::wav;

constexpr int kBlock = 300;

std::unique_ptr<UserWavCabIR> userSource(const w::Bytes& file) {
    WavData data;
    std::string error;
    EXPECT_TRUE(parseWavData(file, data, error)) << error;
    auto source = makeUserWavCabIR();
    EXPECT_TRUE(source->prepareIr(data)) << source->info();
    return source;
}

TEST(UserWavCabIR, StereoFileFiltersEachSideWithItsOwnIrWhenInputIsTheLeftOutput) {
    const auto source = userSource(floatWav({decayingIr(400, 1), decayingIr(250, 2)}));
    ASSERT_TRUE(source->isStereo());
    ASSERT_TRUE(source->isReady());
    EXPECT_STREQ(source->kind(), "user_wav");
    EXPECT_EQ(source->info(), "");
    ASSERT_NE(source->irRight(), nullptr);

    const std::vector<float> x = whiteNoise(kBlock, 3);
    std::vector<float> left = x, right(kBlock, 9.0f);
    source->processStereo(left.data(), left.data(), right.data(), kBlock);
    expectConvolved(left, x, *source->irLeft());
    expectConvolved(right, x, *source->irRight());
    EXPECT_EQ(source->latencySamples(), 0);
}

TEST(UserWavCabIR, TwoChannelsPlayStereoAndThreeTheirAverage) {
    const auto a = decayingIr(300, 4), b = decayingIr(300, 5), c = decayingIr(300, 6);
    std::vector<double> average(a.size());
    for (size_t i = 0; i < a.size(); ++i) average[i] = (static_cast<double>(static_cast<float>(a[i])) +
                                                        static_cast<float>(b[i]) + static_cast<float>(c[i])) / 3.0;
    const auto three = userSource(floatWav({a, b, c}));
    const auto reference = userSource(w::file({.tag = 3, .bits = 64}, [&] {
        w::Bytes data;
        for (double v : average) w::putDouble(data, v);
        return data;
    }()));
    EXPECT_FALSE(three->isStereo());
    EXPECT_EQ(three->irRight(), nullptr);
    ASSERT_NE(three->irLeft(), nullptr);
    ASSERT_EQ(three->irLeft()->size(), reference->irLeft()->size());
    for (size_t i = 0; i < reference->irLeft()->size(); ++i)
        ASSERT_NEAR((*three->irLeft())[i], (*reference->irLeft())[i], 1e-12) << i;

    EXPECT_TRUE(userSource(floatWav({a, b}))->isStereo());
}

TEST(UserWavCabIR, KeepsTheFileForANewRateAndThePreviousIrOnFailure) {
    auto source = userSource(floatWav({decayingIr(480, 7), decayingIr(480, 8)}));
    const size_t at48 = source->irLeft()->size();
    source->prepare(96000);
    ASSERT_TRUE(source->isStereo());
    EXPECT_NEAR(static_cast<double>(source->irLeft()->size()), 2.0 * at48, 4.0);
    const std::vector<double> before = *source->irLeft();

    WavData silent;
    std::string error;
    ASSERT_TRUE(parseWavData(floatWav({std::vector<double>(64, 0.0)}), silent, error));
    EXPECT_FALSE(source->prepareIr(silent));
    EXPECT_EQ(source->info(), "IR is silent");
    ASSERT_TRUE(source->isStereo());
    EXPECT_EQ(*source->irLeft(), before);
}

TEST(ImpulseCabIR, MonoCopiesTheLeftOutputToTheRight) {
    const auto h = decayingIr(200, 9);
    auto source = makeImpulseCabIR(h, {}, false);
    ASSERT_TRUE(source->isReady());
    EXPECT_FALSE(source->isStereo());
    EXPECT_STREQ(source->kind(), "impulse");

    const std::vector<float> x = whiteNoise(kBlock, 10);
    std::vector<float> left(kBlock), right(kBlock);
    source->processStereo(x.data(), left.data(), right.data(), kBlock);
    expectConvolved(left, x, h);
    EXPECT_EQ(right, left);
}

TEST(ImpulseCabIR, StereoReadsAnInputSharedWithTheRightOutput) {
    const auto hl = decayingIr(120, 11), hr = decayingIr(90, 12);
    auto source = makeImpulseCabIR(hl, hr, false);
    ASSERT_TRUE(source->isStereo());
    const std::vector<float> x = whiteNoise(kBlock, 13);
    std::vector<float> left(kBlock), right = x;
    source->processStereo(right.data(), left.data(), right.data(), kBlock);
    expectConvolved(left, x, hl);
    expectConvolved(right, x, hr);
}

TEST(CabIR, ASourceWithoutConvolverPassesSamplesUnchanged) {
    const std::vector<float> x = whiteNoise(64, 14);
    auto noLeft = makeImpulseCabIR({}, decayingIr(50, 15), false);
    EXPECT_FALSE(noLeft->isReady());
    EXPECT_FALSE(noLeft->isStereo());
    EXPECT_EQ(noLeft->irLeft(), nullptr);
    EXPECT_EQ(noLeft->irRight(), nullptr);

    auto empty = makeUserWavCabIR();
    for (CabIR* source : {static_cast<CabIR*>(noLeft.get()), static_cast<CabIR*>(empty.get())}) {
        std::vector<float> io = x;
        source->processMono(io.data(), 64);
        EXPECT_EQ(io, x) << source->kind();
        std::vector<float> left(64), right(64);
        source->processStereo(x.data(), left.data(), right.data(), 64);
        EXPECT_EQ(left, x) << source->kind();
        EXPECT_EQ(right, x) << source->kind();
    }
}

TEST(SynthCabIR, GivesItsLoaderAFolderThatEndsInASeparator) {
    struct Case {
        std::string folder, expected;
    };
    const Case cases[] = {
        {"/ir/synth/", "/ir/synth/"},
        {"C:\\ir\\synth\\", "C:\\ir\\synth\\"},
        {"/ir/synth", "/ir/synth/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto source = makeSynthCabIR(c.folder);
        EXPECT_EQ(source->loader().folder, c.expected) << c.folder;
        source->prepare(44100);
        EXPECT_EQ(source->loader().folder, c.expected) << c.folder;
    }
}

TEST(SynthCabIR, AFileThatFailsKeepsThePreviousIrPlaying) {
    const auto h = decayingIr(700, 16);
    const w::TempFile file(floatWav({h}), "modern_4x12.wav");
    auto source = makeSynthCabIR(file.dir().string());
    EXPECT_STREQ(source->kind(), "synth");
    EXPECT_EQ(*source->irLeft(), generatedCabIr(48000));

    ASSERT_TRUE(source->select(1)) << source->info();
    const std::vector<double> fromFile = *source->irLeft();
    EXPECT_EQ(fromFile.size(), h.size());

    EXPECT_FALSE(source->select(2));  // vintage_2x12.wav is not there
    EXPECT_NE(source->info(), "");
    EXPECT_EQ(*source->irLeft(), fromFile);
    EXPECT_TRUE(source->isReady());

    // A rebuild reads the chosen file again: it still fails, so the filter IR plays.
    source->rebuild();
    EXPECT_NE(source->info(), "");
    EXPECT_EQ(*source->irLeft(), generatedCabIr(48000));

    const std::vector<float> x = whiteNoise(kBlock, 17);
    std::vector<float> io = x;
    source->processMono(io.data(), kBlock);
    expectConvolved(io, x, generatedCabIr(48000));
}

}  // namespace
