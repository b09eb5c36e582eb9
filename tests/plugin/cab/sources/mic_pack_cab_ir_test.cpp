/*
 * Checks the path from a selection to an impulse response ready for use. selectCabSource gets
 * files and weights from the index, reads them at the given rate, adds them sample by sample and
 * brings the blend to the target level; a needed file that fails leaves the result empty and the
 * reason in the message. The mic pack source offers this through loadPack, which follows its
 * selectors, and prepare, which loads again at a new rate. isReady, info and irLeft then report
 * the outcome.
 */
#include "plugin/cab/sources/mic_pack_cab_ir.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/ir/ir_level.h"
#include "plugin/cab/packs/cab_catalogue.h"
#include "tests/plugin/cab/cab_ir_folder_fixture.h"

namespace {

using namespace vesh::dsp;
using vesh::test::CabIrFolder;
using vesh::test::decayingIr;
using vesh::test::expectNearIr;
using vesh::test::irOfFile;

// One entry, one distance, two offsets: offset x blends (1 - x) a + x b.
CabPackIndex twoFileIndex(const std::string& a, const std::string& b) {
    CabPackIndex index;
    CabGridEntry entry;
    entry.position = entry.mic = entry.preamp = 0;
    // A row holds its distance, then offsets and paths in matching order: offset 0 is a, offset 1
    // is b. Nothing is opened here, so a path may name a file that doesn't exist.
    entry.rows = {{1.0, {0.0, 1.0}, {a, b}}};
    entry.offsetLow = 0.0;
    entry.offsetHigh = 1.0;
    index.entries = {entry};
    return index;
}

CabSelection at(double offset) {
    CabSelection s;
    s.valid = true;
    s.entry = s.position = s.mic = s.preamp = 0;
    s.offset = offset;
    // The distance of the fixture's single row, so the offset alone sets the weights.
    s.distance = 1.0;
    return s;
}

double norm(const std::vector<double>& v) {
    double e = 0;
    for (double x : v) e += x * x;
    return std::sqrt(e);
}

TEST(SelectCabSource, BlendsFilesFromTheirFirstSampleAtTheIrLevel) {
    CabIrFolder folder;
    // Different lengths make the blend run past the end of a, where b alone remains.
    const std::string a = folder.writeWav("a.wav", {decayingIr(2000, 1)});
    const std::string b = folder.writeWav("b.wav", {decayingIr(3000, 2)});
    const std::vector<double> ia = irOfFile(a), ib = irOfFile(b);
    ASSERT_EQ(ia.size(), 2000u);
    ASSERT_EQ(ib.size(), 3000u);

    std::string message = "stale";
    const std::vector<double> ir = selectCabSource(twoFileIndex(a, b), at(0.75), 48000, &message);
    EXPECT_EQ(message, "");
    ASSERT_EQ(ir.size(), 3000u);
    std::vector<double> expected(3000);
    // Offset 0.75 weighs a by 0.25 and b by 0.75. Both start at sample 0 with no alignment, and a
    // counts as silence from sample 2000 on.
    for (size_t i = 0; i < 3000; ++i) expected[i] = (i < 2000 ? 0.25 * ia[i] : 0.0) + 0.75 * ib[i];
    // The norm of a sum depends on how the files overlap, so the scale is taken from the finished
    // blend and not from its parts.
    const double scale = irTargetNorm(48000) / norm(expected);
    for (double& v : expected) v *= scale;
    expectNearIr(ir, expected);
    EXPECT_NEAR(norm(ir), irTargetNorm(48000), 1e-12);
}

TEST(SelectCabSource, OneFileIsTheReadersResultAndFailuresSayWhy) {
    CabIrFolder folder;
    const std::string a = folder.writeWav("a.wav", {decayingIr(500, 3)});
    const std::string missing = (folder.ir() / "missing.wav").string();

    std::string message = "stale";
    // At offset 0 the second file has no weight, so its absence does no harm. The samples must
    // equal the reader's exactly, with no further scaling.
    EXPECT_EQ(selectCabSource(twoFileIndex(a, missing), at(0.0), 44100, &message),
              readWavFile(a, 44100).samples);
    EXPECT_EQ(message, "");

    struct Case {
        const char* name;
        CabSelection selection;
        std::string message;
    };
    // At 0.5 both files are needed; a exists, but the result stays empty rather than holding half
    // a blend.
    const Case cases[] = {
        {"second file missing", at(0.5), "failed to load: " + missing + " (could not open file: " + missing + ")"},
        {"no files", CabSelection{}, "no capture for this selection"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(selectCabSource(twoFileIndex(a, missing), c.selection, 48000, &message).empty()) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(SelectCabSource, AnIrLongerThanFourSecondsIsRefusedWithItsLength) {
    CabIrFolder folder;
    // 192000 samples at 48000 are exactly 4 s and still fit, so the limit is inclusive; 288000 are
    // 6 s and are refused.
    const std::string fits = folder.writeWav("fits.wav", {decayingIr(4 * 48000, 4)});
    const std::string tooLong = folder.writeWav("long.wav", {decayingIr(6 * 48000, 5)});
    std::string message;
    EXPECT_EQ(selectCabSource(twoFileIndex(fits, tooLong), at(0.0), 48000, &message).size(), 4u * 48000);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(selectCabSource(twoFileIndex(fits, tooLong), at(1.0), 48000, &message).empty());
    EXPECT_EQ(message, "failed to load: " + tooLong + " (IR too long: 6.00 s, at most 4 s)");
}

TEST(MicPackCabIR, LoadsThePackFileTheSelectorsChoose) {
    CabIrFolder folder;
    const CabCatalogue catalogue = buildCabCatalogue(folder.ir());
    const CabPackInfo* entry = catalogue.entryFor(0);
    ASSERT_NE(entry, nullptr);

    struct Case {
        float offset;
        std::vector<double> expected;
    };
    // Offsets 0 and 1 are the ends of the range, where one file has the full weight, so the
    // expected samples are those of a single file.
    const Case cases[] = {{0.0f, irOfFile(folder.pack0File(0))}, {1.0f, irOfFile(folder.pack0File(1))}};
    for (const auto& c : cases) {
        auto source = makeMicPackCabIR();
        // The selectors are set before loadPack, which picks the file from them; the count it
        // returns is 2 for either choice.
        source->selectors = {0, 0, c.offset, 0, 0};
        EXPECT_EQ(source->loadPack(entry->folder, entry->manifest, catalogue.mics), 2);
        EXPECT_STREQ(source->kind(), "mic_pack");
        ASSERT_TRUE(source->isReady()) << source->info();
        EXPECT_EQ(source->info(), "");
        EXPECT_FALSE(source->isStereo());
        EXPECT_EQ(source->irRight(), nullptr);
        EXPECT_EQ(*source->irLeft(), c.expected);
    }
}

TEST(MicPackCabIR, AMissingFileLeavesNoConvolverAndANewRateReloadsTheSameFiles) {
    CabIrFolder folder;
    const CabCatalogue catalogue = buildCabCatalogue(folder.ir());
    const CabPackInfo* entry = catalogue.entryFor(0);
    ASSERT_NE(entry, nullptr);
    auto source = makeMicPackCabIR();
    source->loadPack(entry->folder, entry->manifest, catalogue.mics);
    ASSERT_TRUE(source->isReady());

    source->prepare(96000);
    EXPECT_EQ(*source->irLeft(), readWavFile(folder.pack0File(0), 96000).samples);

    std::filesystem::remove(folder.pack0File(0));
    // Going back to 48000 makes the source read the removed file again and fail. The response
    // loaded for 96000 must then go, since it no longer fits the rate.
    source->prepare(48000);
    EXPECT_FALSE(source->isReady());
    EXPECT_EQ(source->irLeft(), nullptr);
    // rfind with position 0 tests for a prefix, as the reason for the failure follows the path.
    EXPECT_EQ(source->info().rfind("failed to load: " + folder.pack0File(0), 0), 0u) << source->info();
}

}  // namespace
