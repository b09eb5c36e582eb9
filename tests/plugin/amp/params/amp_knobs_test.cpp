/*
 * Checks how raw model ids, channel names and training bounds become labels, canonical knob names,
 * kinds and percent ranges. The tests share no state. Tables of input and expected output hold the
 * edge cases, and their loops stream the input so that a failure names its row. The kind numbers
 * matter beyond display, because amp memory from before version 4 is restored by them.
 */
#include "plugin/amp/params/amp_knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plugin/amp/params/amp_param_model_labels.h"

namespace {

using namespace OlvarenVesh;

// Underscores and spaces both separate words and runs of them collapse. Only an ASCII first letter
// is raised: "mkIV" keeps its capitals, and a word that starts with a UTF-8 sequence stays as it
// is.
TEST(AmpKnobs, LabelFromId) {
    struct Case {
        const char* id;
        const char* label;
    };
    const Case cases[] = {
        {"clean_drive", "Clean Drive"},
        {"__hot  rod_", "Hot Rod"},
        {"mkIV", "MkIV"},
        {"", ""},
        {"___", ""},
        {"a_b c", "A B C"},
        {"9volt", "9volt"},
        {"x_\xc3\xa9t\xc3\xa9", "X \xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(labelFromId(c.id), c.label) << c.id;
}

// Aliases match the whole lowered name, not a prefix: "mid" becomes "middle" with kind 2, while
// "midrange" stays and gets -1, the kind of a name that has none.
TEST(AmpKnobs, CanonicalNamesAndKinds) {
    struct Case {
        const char* name;
        const char* canonical;
        int kind;
    };
    const Case cases[] = {
        {"drive", "gain", 0},   {"Drive", "gain", 0},        {"GAIN", "gain", 0},
        {"bass", "bass", 1},    {"MIDS", "middle", 2},       {"mid", "middle", 2},
        {"Treble", "treble", 3}, {"pres", "presence", 4},    {"volume", "master", 5},
        {"Master_Volume", "master", 5}, {"depth", "depth", 6}, {"reso", "resonance", 7},
        {"res", "resonance", 7}, {"Tone", "tone", -1},       {"midrange", "midrange", -1},
        {"", "", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalKnobName(c.name), c.canonical) << c.name;
        EXPECT_EQ(knobKindOf(c.name), c.kind) << c.name;
    }
    // Only ASCII letters are lowered.
    EXPECT_EQ(toLowerCopy("\xc3\x84" "Bc"), "\xc3\x84" "bc");
}

// An empty result means no match: the label must be non-empty, follow a space and leave text
// before it.
TEST(AmpKnobs, StripChannelSuffix) {
    struct Case {
        const char* displayName;
        const char* channelLabel;
        const char* result;
    };
    const Case cases[] = {
        {"Plexi Crunch", "Crunch", "Plexi"},
        {"PLEXI CRUNCH", "crunch", "PLEXI"},
        {"Plexi  Crunch", "Crunch", "Plexi"},   // the remaining space is trimmed
        {"Plexi Lead", "Crunch", ""},
        {"PlexiCrunch", "Crunch", ""},
        {" Crunch", "Crunch", ""},               // not longer than label + 1
        {"Plexi Crunch", "", ""},
        {"", "Crunch", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stripChannelSuffix(c.displayName, c.channelLabel), c.result) << c.displayName;
}

TEST(AmpKnobs, KnobLabelPrefersTheModelsLabel) {
    vesh::KnobInfo knob;
    knob.name = "master_volume";
    EXPECT_EQ(knobLabel(knob), "Master Volume");
    knob.label = "Level";
    EXPECT_EQ(knobLabel(knob), "Level");
}

TEST(AmpKnobs, TrainRangeInPercent) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float lo, hi;
        float min, max;
    };
    // Each bound is limited to 0..100 on its own, so a NaN upper bound yields 25 to 0 without a
    // swap.
    const Case cases[] = {
        {0.25f, 0.8f, 25.0f, 80.0f},
        {0.0f, 1.0f, 0.0f, 100.0f},
        {-0.5f, 1.5f, 0.0f, 100.0f},
        {0.1234565f, 0.5f, 12.3457f, 50.0f},
        {kNaN, 0.5f, 0.0f, 50.0f},  // a bound that is not a number counts as 0
        {0.25f, -kNaN, 25.0f, 0.0f},
    };
    for (const auto& c : cases) {
        vesh::KnobInfo knob;
        knob.trainLo = c.lo;
        knob.trainHi = c.hi;
        const KnobRange r = knobTrainRangePercent(knob);
        EXPECT_NEAR(r.min, c.min, 1e-4) << c.lo;
        EXPECT_NEAR(r.max, c.max, 1e-4) << c.hi;
        EXPECT_EQ(r.unit, "%");
    }
    const KnobRange fresh;
    EXPECT_EQ(fresh.min, 0.0f);
    EXPECT_EQ(fresh.max, 100.0f);
    EXPECT_EQ(fresh.unit, "%");
}

}  // namespace
