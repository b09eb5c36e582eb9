/*
 * Checks the way from five selector values to weighted capture files. resolve turns the values
 * into one entry with an offset and a distance in inches, and falls back when the chosen mic or
 * preamp has no capture there. blendFor turns that selection into files with weights, and knobsFor
 * runs back from entry, offset and distance to the values. The number helpers are checked first:
 * how they round, clamp and treat NaN. The resolve and blend cases use an index made from bare
 * file names, while the knob round trip writes packs to disk and reads them through the catalogue.
 */
#include "plugin/cab/packs/cab_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugin/cab/packs/cab_catalogue.h"
#include "tests/plugin/cab/packs/cab_pack_fixture.h"
#include "tools/make-ir-pack/ir_pack_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace vesh::dsp;
using vesh::test::indexOfNames;
using vesh::test::manifestWith;
using vesh::test::TempDir;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Follows the eight-part order of the default file name template; S, c and s fill the speaker, cab
// and size parts, which these tests don't vary. Preamp comes last, so it may hold spaces.
std::string wav(const std::string& position, const std::string& mic, const std::string& offset,
                const std::string& distance, const std::string& preamp) {
    return "S " + position + " c s " + mic + " " + offset + "in " + distance + "in " + preamp + ".wav";
}

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

TEST(CabSelectors, StepSelectorsSplitHalfwayAndLimitTheValue) {
    struct Case {
        float value;
        int32_t n;
        int32_t index;
    };
    // With n entries the value is scaled by n - 1 and rounded, halves going up: for n = 3, 0.25
    // gives 0.5 and so index 1, while 0.2499 stays at 0. Values outside 0 to 1 clamp to the ends,
    // and NaN picks index 0.
    const std::vector<Case> cases = {
        {0.0f, 3, 0},    {0.2499f, 3, 0}, {0.25f, 3, 1}, {0.7499f, 3, 1}, {0.75f, 3, 2}, {1.0f, 3, 2},
        {1.7f, 3, 2},    {-3.0f, 3, 0},   {kNaN, 3, 0},  {0.9f, 1, 0},    {0.5f, 0, 0}, {1.0f, 0, 0},
        {0.5f, 2, 1},    {0.4999f, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.n));
        EXPECT_EQ(selectorIndex(c.value, c.n), c.index);
        // The two differ for an empty list: selectorIndex still answers 0, which is no usable
        // index there, and selectorIndexOrNone answers -1.
        EXPECT_EQ(selectorIndexOrNone(c.value, c.n), c.n == 0 ? -1 : c.index);
    }
    // A value made for one index must come back to it after narrowing to float, or it would choose
    // a neighbour.
    for (int32_t n = 1; n <= 40; ++n)
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(selectorIndex(static_cast<float>(selectorValue(i, n)), n), i) << i << " of " << n;
    EXPECT_EQ(selectorValue(0, 1), 0);
    EXPECT_EQ(selectorValue(1, 3), 0.5);
}

TEST(CabSelectors, FractionsSnapsAndBrackets) {
    EXPECT_EQ(unitFraction(3, 2, 4), 0.5);
    EXPECT_EQ(unitFraction(9, 2, 4), 1);
    EXPECT_EQ(unitFraction(-9, 2, 4), 0);
    EXPECT_EQ(unitFraction(3, 2, 2), 0);
    EXPECT_EQ(unitFraction(std::nan(""), 2, 4), 0);
    // Fractions within about a millionth of 0 or 1 snap to it; 0.9999995 is 5e-7 short of 1.
    EXPECT_EQ(snapWeight(0.9999995), 1);
    EXPECT_EQ(snapWeight(0.0000005), 0);
    EXPECT_EQ(snapWeight(0.5), 0.5);
    EXPECT_EQ(snapWeight(std::nan("")), 0);

    struct Case {
        std::vector<double> v;
        double x;
        int32_t i;
        double t;
    };
    // i is the lower member of the bracket and t the way to the next: 2.5 in {0, 1, 3} lies (2.5 -
    // 1) / (3 - 1) = 0.75 past index 1. An inner member starts its bracket, but the last one
    // closes the bracket before it (4 gives i = 0, t = 1), so i + 1 stays a valid index in lists
    // of two or more.
    const std::vector<Case> cases = {
        {{}, 1, 0, 0},          {{2}, 5, 0, 0},         {{2, 4}, 1, 0, 0},     {{2, 4}, 2, 0, 0},
        {{2, 4}, 4, 0, 1},      {{2, 4}, 9, 0, 1},      {{2, 4}, 3, 0, 0.5},   {{0, 1, 3}, 1, 1, 0},
        {{0, 1, 3}, 2.5, 1, 0.75}, {{0, 1, 3}, std::nan(""), 0, 0},
    };
    for (const auto& c : cases) {
        const auto [i, t] = bracketSorted(c.v, c.x);
        EXPECT_EQ(i, c.i) << c.x;
        EXPECT_EQ(t, c.t) << c.x;
    }
}

TEST(CabResolve, MicWithoutAnEntryAtThePositionFallsBackToTheLowestThatHasOne) {
    // Position B holds mics 1 and 3 only.
    const auto index = indexOfNames({wav("A", "M0", "0", "1", "Clean"), wav("A", "M2", "0", "1", "Clean"),
                                     wav("B", "M3", "0", "1", "Clean"), wav("B", "M1", "0", "1", "Clean")});
    ASSERT_EQ(index.micTokens, (std::vector<std::string>{"M0", "M1", "M2", "M3"}));
    // Value 2/3 over four mics asks for M2, which B lacks. Of M3 and M1, listed in that order, the
    // lower index wins, not the first file named.
    const auto s = index.resolve({1.0f, static_cast<float>(selectorValue(2, 4)), 0, 0, 0});
    ASSERT_TRUE(s.valid);
    EXPECT_TRUE(s.fallback);
    EXPECT_EQ(s.position, 1);
    EXPECT_EQ(s.mic, 1);
    EXPECT_EQ(index.entries[s.entry].mic, 1);

    // The mic selector spans the four mics of the whole pack, not the two held at B, so 1.0 means
    // M3 and needs no fallback.
    const auto direct = index.resolve({1.0f, 1.0f, 0, 0, 0});
    EXPECT_FALSE(direct.fallback);
    EXPECT_EQ(direct.mic, 3);
}

TEST(CabResolve, PreampWithoutAnEntryTriesTheTextBehindItsFirstSpace) {
    const auto index = indexOfNames({wav("A", "M0", "0", "1", "Drive"), wav("A", "M0", "0", "1", "Lead"),
                                     wav("B", "M0", "0", "1", "Clean Drive")});
    // Preamps are sorted over the whole pack, so value 0 asks for Clean Drive, which A lacks. The
    // text behind its first space is Drive, index 1, which A has.
    ASSERT_EQ(index.preamps, (std::vector<std::string>{"Clean Drive", "Drive", "Lead"}));
    const auto s = index.resolve({0, 0, 0, 0, 0});
    ASSERT_TRUE(s.valid);
    EXPECT_TRUE(s.fallback);
    EXPECT_EQ(s.preamp, 1);
    // Without such a preamp, the lowest preamp of the mic.
    const auto index2 = indexOfNames({wav("A", "M0", "0", "1", "Lead"), wav("A", "M0", "0", "1", "Drive"),
                                      wav("B", "M0", "0", "1", "Clean Boost")});
    const auto s2 = index2.resolve({0, 0, 0, 0, 0});
    // Boost is no preamp here, so the lowest one that A holds is taken: Drive sorts before Lead
    // although it is listed later.
    EXPECT_TRUE(s2.fallback);
    EXPECT_EQ(index2.preamps[s2.preamp], "Drive");
    EXPECT_FALSE(CabPackIndex{}.resolve({0, 0, 0, 0, 0}).valid);
}

// Rows at 2 in (offsets 0, 1) and 4 in (offsets 0, 2).
CabPackIndex blendFixture() {
    return indexOfNames({wav("A", "M", "0", "2", "Clean"), wav("A", "M", "1", "2", "Clean"),
                         wav("A", "M", "0", "4", "Clean"), wav("A", "M", "2", "4", "Clean")});
}

// Builds a selection by hand, with offset and distance in inches, so that blendFor can be tested
// without the rounding and fallback of resolve. The zero indices fit a fixture with one entry.
CabSelection at(double offset, double distance) {
    CabSelection s;
    s.valid = true;
    s.entry = s.position = s.mic = s.preamp = 0;
    s.offset = offset;
    s.distance = distance;
    return s;
}

TEST(CabBlend, BilinearOverTheTwoRowsAroundThePoint) {
    const auto index = blendFixture();
    struct Case {
        double offset, distance;
        std::vector<std::pair<std::string, double>> files;
    };
    // At offset 1, distance 3 each row counts half. The 2 in row has a file at offset 1, which
    // takes the full 0.5; in the 4 in row, 1 lies halfway between 0 and 2, so its files get 0.25
    // each. A point before the first row clamps to it. Fractions within a millionth of an end
    // snap, which leaves one file instead of adding a second with a tiny weight.
    const std::vector<Case> cases = {
        {1, 3, {{wav("A", "M", "1", "2", "Clean"), 0.5}, {wav("A", "M", "0", "4", "Clean"), 0.25},
                {wav("A", "M", "2", "4", "Clean"), 0.25}}},
        {2, 4, {{wav("A", "M", "2", "4", "Clean"), 1}}},
        {1, 1, {{wav("A", "M", "1", "2", "Clean"), 1}}},
        {0, 2 + 2 * 0.9999995, {{wav("A", "M", "0", "4", "Clean"), 1}}},
        {0, 2 + 2 * 0.0000005, {{wav("A", "M", "0", "2", "Clean"), 1}}},
        {2 * 0.9999995, 4, {{wav("A", "M", "2", "4", "Clean"), 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " at " + std::to_string(c.distance));
        const auto blend = index.blendFor(at(c.offset, c.distance));
        ASSERT_EQ(blend.size(), c.files.size());
        for (size_t i = 0; i < blend.size(); ++i) {
            EXPECT_EQ(nameOf(blend[i].path), c.files[i].first);
            EXPECT_NEAR(blend[i].weight, c.files[i].second, 1e-12);
        }
    }
    // Through resolve: distance value 0.5 is 3 in, offset value 0.5 is 1 in.
    const auto s = index.resolve({0, 0, 0.5f, 0.5f, 0});
    // The offset selector runs over the entry's whole range, 0 to 2, even though the 2 in row ends
    // at 1.
    EXPECT_EQ(s.offset, 1);
    EXPECT_EQ(s.distance, 3);
    EXPECT_EQ(index.blendFor(s).size(), 3u);
    EXPECT_TRUE(index.blendFor(CabSelection{}).empty());
    CabSelection outside = at(0, 2);
    // The fixture has one entry, so 5 is out of range and must give an empty blend although valid
    // is set.
    outside.entry = 5;
    EXPECT_TRUE(index.blendFor(outside).empty());
}

TEST(CabBlend, WeightsArePositiveAndSumToOneEverywhere) {
    const auto index = blendFixture();
    const auto single = indexOfNames({wav("A", "M", "1.5", "3", "Clean")});
    // Runs from -0.05 to 1.05 in steps of 1/40, so the clamping at both ends is covered.
    for (int a = -2; a <= 42; ++a) {
        for (int b = -2; b <= 42; ++b) {
            const CabSelectorValues values = {0, 0, a / 40.0f, b / 40.0f, 0};
            for (const auto* idx : {&index, &single}) {
                const auto blend = idx->blendFor(idx->resolve(values));
                ASSERT_FALSE(blend.empty());
                // Two rows with two offsets each make four files at most; a file with weight 0
                // must be left out, not listed.
                ASSERT_LE(blend.size(), 4u);
                double sum = 0;
                for (const auto& f : blend) {
                    EXPECT_GT(f.weight, 0);
                    sum += f.weight;
                }
                EXPECT_NEAR(sum, 1, 1e-12) << a << " " << b;
            }
            EXPECT_EQ(single.blendFor(single.resolve(values)).size(), 1u);
        }
    }
}

TEST(CabKnobs, ResolveOfKnobsForGivesBackEntryOffsetAndDistance) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(vesh::irpack::writeMicList(dir.path(), vesh::irpack::demoMics(), error)) << error;
    auto packs = vesh::irpack::demoPacks();
    packs[1].rows.push_back({2, {0.5}});  // an entry whose offsets differ per row
    for (const auto& pack : packs) ASSERT_TRUE(vesh::irpack::writePack(dir.path(), pack, 48000, error)) << error;
    const auto catalogue = buildCabCatalogue(dir.path());
    ASSERT_TRUE(catalogue.warnings.empty());

    for (int32_t code : {0, 1}) {
        const CabPackInfo* info = catalogue.entryFor(code);
        ASSERT_NE(info, nullptr);
        CabPackIndex index;
        ASSERT_GT(indexCabPack(index, info->folder, info->manifest, catalogue.mics), 0);
        for (int32_t e = 0; e < static_cast<int32_t>(index.entries.size()); ++e) {
            const auto& entry = index.entries[e];
            const double first = entry.rows.front().distance, last = entry.rows.back().distance;
            // The offset rises with f while the distance falls, so mixing up the two would show.
            for (double f : {0.0, 0.3, 0.5, 1.0}) {
                const double o = entry.offsetLow + (entry.offsetHigh - entry.offsetLow) * f;
                const double d = first + (last - first) * (1 - f);
                CabSelectorValues values{};
                ASSERT_TRUE(index.knobsFor(e, o, d, values));
                const auto s = index.resolve(values);
                ASSERT_TRUE(s.valid);
                EXPECT_EQ(s.entry, e);
                // A fallback could reach the right entry by luck and hide a wrong mic or preamp
                // value.
                EXPECT_FALSE(s.fallback);
                EXPECT_NEAR(s.offset, o, 1e-6 * (1 + std::abs(o)));
                EXPECT_NEAR(s.distance, d, 1e-6 * (1 + std::abs(d)));
            }
        }
    }
    CabSelectorValues values{};
    const auto single = indexOfNames({wav("A", "M", "1.5", "3", "Clean"), wav("A", "M", "0", "3", "Lead")});
    // Entry 1 is the Lead capture at offset 0. Asking for 1.5 still succeeds, since a range of no
    // width has 0 as its selector value.
    ASSERT_TRUE(single.knobsFor(1, 1.5, 3, values));
    EXPECT_EQ(values[2], 0);  // low = high
    EXPECT_EQ(values[3], 0);
    EXPECT_EQ(values[4], 1);
    EXPECT_FALSE(single.knobsFor(2, 0, 0, values));
    EXPECT_FALSE(single.knobsFor(-1, 0, 0, values));
}

}  // namespace
