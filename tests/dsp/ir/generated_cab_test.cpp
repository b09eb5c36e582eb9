/*
 * Checks the built-in cabinet response and the loader that swaps it for WAV files. The response is
 * first tested alone over a range of rates; the loader tests then use it as their reference, since
 * a new loader starts with it. The tests set the loader's public fields directly, call select or
 * loadFile, and read ir and error back. A failed load must leave ir as it was and put the reason
 * in error.
 */
#include "dsp/ir/generated_cab.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/ir/wav_ir_reader.h"
#include "tests/dsp/ir/wav_fixture.h"

namespace {

namespace w = vesh::test::wav;
using vesh::dsp::GeneratedCabLoader;
using vesh::dsp::generatedCabIr;

TEST(GeneratedCabIr, StaysFiniteAndBoundedAtEveryRate) {
    struct Case {
        double rate;
        // 512 samples at 48 kHz, scaled with the rate and rounded: 11025 Hz gives 117.6, so 118.
        std::size_t length;
    };
    // Below about 14.4 kHz the design frequencies are pulled under 0.45 of
    // the rate; without that the low-passes blow up (1e28 at 8 kHz).
    const Case cases[] = {{8000, 85}, {11025, 118}, {12000, 128}, {14445, 154}, {44100, 470}, {48000, 512}, {192000, 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto ir = generatedCabIr(c.rate);
        ASSERT_EQ(ir.size(), c.length);
        EXPECT_GT(ir[0], 0.0);
        double peak = 0.0;
        for (double v : ir) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_LT(peak, 2.0);
        // A band-pass: the tail has decayed far below the peak.
        EXPECT_LT(std::abs(ir.back()), 0.05 * peak);
    }
    // Scaling alone would give about one sample here, so this pins the lower limit of 8.
    EXPECT_EQ(generatedCabIr(100).size(), 8u);
}

TEST(GeneratedCabLoader, SwitchesBetweenFilterAndFiles) {
    std::vector<double> x(480);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::exp(-static_cast<double>(i) / 50.0);
    const w::TempFile file(w::file({}, w::pcm16(x)), "modern_4x12.wav");

    GeneratedCabLoader loader(48000);
    EXPECT_EQ(loader.ir, generatedCabIr(48000));
    EXPECT_TRUE(loader.error.empty());
    // The file name is appended to folder as it stands, so the slash has to be part of it.
    loader.folder = file.dir().string() + "/";

    loader.select(1);
    EXPECT_TRUE(loader.error.empty());
    EXPECT_EQ(loader.ir, vesh::dsp::readWavFile(file.path().string(), 48000).samples);

    // Missing file: the previous IR stays, the reader's message is kept.
    const auto before = loader.ir;
    loader.select(2);
    EXPECT_EQ(loader.ir, before);
    EXPECT_EQ(loader.error, "could not open file: " + loader.folder + "vintage_2x12.wav");

    loader.select(4);
    // Only the state after this second call is checked: the generated response is back and the
    // error from select(2) is gone.
    loader.select(-7);
    EXPECT_EQ(loader.ir, generatedCabIr(48000));
    EXPECT_TRUE(loader.error.empty());

    loader.select(2);
    EXPECT_EQ(loader.ir, generatedCabIr(48000));
    EXPECT_FALSE(loader.error.empty());
}

TEST(GeneratedCabLoader, AReaderSuccessWithoutSamplesIsAnInvalidIr) {
    const w::TempFile file(w::file({}, w::pcm16({0.5, 0.25})));
    GeneratedCabLoader loader(48000);
    loader.sampleRate = 0;  // the reader then resamples to nothing
    const auto before = loader.ir;
    EXPECT_FALSE(loader.loadFile(file.path().string()));
    EXPECT_EQ(loader.error, "empty or invalid IR");
    EXPECT_EQ(loader.ir, before);
}

TEST(GeneratedCabLoader, AFileLongerThanFourSecondsKeepsThePreviousIrAndSaysWhy) {
    // Two bytes per mono sample at 48000 Hz, so 480000 bytes last 5 s.
    const w::TempFile file(w::file({}, w::Bytes(5 * 48000 * 2, 0x10)));
    GeneratedCabLoader loader(48000);
    const auto before = loader.ir;
    EXPECT_FALSE(loader.loadFile(file.path().string()));
    EXPECT_EQ(loader.error, "IR too long: 5.00 s, at most 4 s");
    EXPECT_EQ(loader.ir, before);
}

}  // namespace
