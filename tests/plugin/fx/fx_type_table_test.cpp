// The effect type table against its published rows.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/fx/fx_type_table.h"

using OlvarenVesh::FxTypeInfo;
using OlvarenVesh::kFxTypes;

TEST(FxTypeTable, RowsMatchTheEffectKinds) {
    struct Case {
        const char* name;
        int numParams;
        std::array<float, 6> defaults;
        bool stereo;
        float mix;
        bool fullWet;
    };
    // The order is that of the type codes, as each row's code must equal its index; this is what
    // lets kFxTypes be indexed by type.
    const Case cases[] = {
        {"Empty", 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, false, 1.0f, false},
        {"Compressor", 2, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 1.0f, false},
        {"EQ", 6, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 1.0f, false},
        {"Flanger", 4, {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f}, true, 1.0f, false},
        {"Phaser", 2, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 1.0f, false},
        {"Delay", 6, {0.4f, 0.35f, 0.15f, 0.0f, 0.0f, 0.8f}, true, 0.3f, true},
        {"Spring Reverb", 2, {0.5f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 0.35f, true},
        {"Hall Reverb", 3, {0.5f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f}, true, 0.35f, true},
    };
    // Fatal, because the loop indexes both tables with one counter. A new effect type fails here
    // until it gets a case.
    ASSERT_EQ(kFxTypes.size(), std::size(cases));
    for (std::size_t i = 0; i < kFxTypes.size(); ++i) {
        const FxTypeInfo& row = kFxTypes[i];
        const Case& c = cases[i];
        EXPECT_EQ(row.code, static_cast<int>(i));
        EXPECT_STREQ(row.name, c.name);
        EXPECT_EQ(row.numParams, c.numParams) << c.name;
        // All six defaults are compared, including those of knobs the effect does not use.
        EXPECT_EQ(row.defaults, c.defaults) << c.name;
        EXPECT_EQ(row.stereo, c.stereo) << c.name;
        EXPECT_EQ(row.defaultMix, c.mix) << c.name;
        EXPECT_EQ(row.fullWet, c.fullWet) << c.name;
        // Used knobs are named, the others are not.
        for (int k = 0; k < OlvarenVesh::kFxKnobs; ++k) {
            // An unused knob has an empty name, not a null one, so strlen() can be called on every
            // entry. The compressor, with two knobs, has names at 0 and 1 and empty strings at 2
            // to 5.
            ASSERT_NE(row.paramNames[static_cast<std::size_t>(k)], nullptr);
            EXPECT_EQ(std::strlen(row.paramNames[static_cast<std::size_t>(k)]) > 0, k < row.numParams)
                << c.name << " knob " << k;
        }
    }
    EXPECT_STREQ(kFxTypes[5].paramNames[4], "Sync");
    EXPECT_STREQ(kFxTypes[2].paramNames[1], "Lo-Mid");
}

TEST(FxTypeTable, OnlyTheHallModeKnobHasChoices) {
    for (const FxTypeInfo& row : kFxTypes)
        for (int k = 0; k < OlvarenVesh::kFxKnobs; ++k) {
            const char* choices = row.choices[static_cast<std::size_t>(k)];
            if (row.code == OlvarenVesh::kFxTypeHallReverb && k == 2)
                EXPECT_STREQ(choices, "Plate|Room|Hall|Chamber|Shimmer");
            else
                EXPECT_EQ(choices, nullptr) << row.name << " knob " << k;
        }
}
