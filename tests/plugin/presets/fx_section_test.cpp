/*
 * Checks how effect slots travel between preset JSON and the normalized plugin values, in both
 * directions. The fixture's read() parses a JSON array and lets readFxSection fill four slots of a
 * fresh load, and value() looks up one result by slot and index. Index 0 of a slot holds the
 * effect type, 1 the on switch, 2 the mix, and 3 to 8 its six knobs. The writing tests fill a
 * PresetState by hand instead, and one of them feeds what it wrote back through the reader. The
 * last test covers the lookups by code and name.
 */
#include "plugin/presets/fx_section.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/presets/fx_param_keys.h"
#include "plugin/presets/fx_param_values.h"
#include "plugin/presets/preset_json.h"
#include "tests/plugin/presets/preset_test_context.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;

// GoogleTest builds a new fixture for each test, so whatever a test changes in ctx does not reach
// the next one.
class FxSection : public ::testing::Test {
protected:
    // Every call takes its own fresh load, so warnings and values of an earlier case cannot leak
    // into a later one. firstSlot is 0 for the pre slots and 4 for the post slots, and the fixed 4
    // is how many slots are filled from there.
    PresetLoad read(const char* slots, int firstSlot) {
        PresetLoad load = ctx.freshLoad();
        readFxSection(json::parse(slots), firstSlot, 4, load, ctx.context);
        return load;
    }
    // at() throws when the id is missing, so a slot that was never filled fails the test instead
    // of passing as 0.
    static double value(const PresetLoad& load, int slot, int j) { return load.state.values.at(fxParamId(slot, j)); }

    vesh::test::PresetTestContext ctx;
};

TEST_F(FxSection, DelayTakesItsDefaultsAndTheRestEmpties) {
    const PresetLoad load = read(R"([{"type": "delay"}])", 0);
    EXPECT_TRUE(load.warnings.empty());
    // A type is stored as its code divided by 31. Delay has code 5, and trunc(32 * 5 / 31) =
    // trunc(5.16) gives the 5 back.
    EXPECT_DOUBLE_EQ(value(load, 0, 0), 5.0 / 31.0);
    EXPECT_EQ(value(load, 0, 1), 1.0);
    // The default mix is a float widened to double. The literal needs its f, because the double
    // 0.3 lies further away than the few units in the last place that EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(value(load, 0, 2), 0.3f);
    const auto& delay = kFxTypes[kFxTypeDelay];
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(value(load, 0, 3 + i), delay.defaults[static_cast<std::size_t>(i)]) << i;
    // The array has one entry, yet all four slots are settled: a slot without an entry gets type
    // 0, and its other eight values equal the context's defaults.
    for (int slot = 1; slot < 4; ++slot) {
        EXPECT_EQ(value(load, slot, 0), 0.0) << slot;
        for (int j = 1; j < 9; ++j)
            EXPECT_EQ(value(load, slot, j), ctx.defaults.values.at(fxParamId(slot, j))) << slot << "/" << j;
    }
}

TEST_F(FxSection, UnknownTypesWarnAndOtherEntriesEmptySilently) {
    struct Case {
        const char* label;
        const char* slots;
        int firstSlot;
        std::vector<std::string> warnings;
    };
    // Type names are case-sensitive, and a string that names no effect is what causes a warning.
    // An entry that is no object, or whose type is missing or not a string, empties its slot
    // silently. The slot name in a warning follows from the entry's index plus firstSlot: entry 2
    // with firstSlot 4 is slot 6, called Post 3.
    const Case cases[] = {
        {"capital letter in pre", R"([{"type": "Delay", "on": true}])", 0,
         {"Unknown effect 'Delay' in Pre 1: slot left empty"}},
        {"capital letter in post", R"([{"type": "Delay"}])", 4, {"Unknown effect 'Delay' in Post 1: slot left empty"}},
        {"third post slot", R"([{}, {}, {"type": "fuzz"}])", 4, {"Unknown effect 'fuzz' in Post 3: slot left empty"}},
        {"not objects", R"([3, "delay", null, [1]])", 0, {}},
        {"fifth entry ignored", R"([{}, {}, {}, {}, {"type": "fuzz"}])", 4, {}},
        {"type of another kind", R"([{"type": 5}])", 0, {}},
    };
    for (const auto& c : cases) {
        const PresetLoad load = read(c.slots, c.firstSlot);
        EXPECT_EQ(load.warnings, c.warnings) << c.label;
        for (int t = 0; t < 4; ++t) EXPECT_EQ(value(load, c.firstSlot + t, 0), 0.0) << c.label << " " << t;
        EXPECT_EQ(value(load, c.firstSlot, 2), 0.9) << c.label;  // the registered default mix
        // Slots run from 0 to 7, so a fifth post entry would land on slot 8, where nothing may be
        // stored.
        EXPECT_EQ(load.state.values.count(fxParamId(8, 0)), 0u) << c.label;
    }
}

TEST_F(FxSection, ParameterKindsReadAndWrite) {
    struct ReadCase {
        const char* slot;
        int param;
        double expected;
    };
    const double eqDefault = kFxTypes[kFxTypeEq].defaults[0];
    // Numbers are scaled and then limited: gain covers -15 to 15 dB, so 7.5 becomes (7.5 + 15) /
    // 30 = 0.75 and 40 ends at 1.0. A value of the wrong JSON type or an unlisted choice gives the
    // knob's default, so sync as the number 1 reads as off and the note 1/32 reads as 0.8f.
    const ReadCase reads[] = {
        {R"({"type": "eq", "params": {"low_db": 7.5}})", 0, 0.75},
        {R"({"type": "eq", "params": {"low_db": 40}})", 0, 1.0},
        {R"({"type": "eq", "params": {"low_db": "loud"}})", 0, eqDefault},
        {R"({"type": "delay", "params": {"note": "1/8"}})", 5, 0.6},
        {R"({"type": "delay", "params": {"note": "1/32"}})", 5, 0.8f},
        {R"({"type": "delay", "params": {"sync": true}})", 4, 1.0},
        {R"({"type": "delay", "params": {"sync": 1}})", 4, 0.0},
        {R"({"type": "delay", "params": {"time_ms": 5000}})", 0, 1.0},
        {R"({"type": "hall_reverb", "params": {"mode": "chamber"}})", 2, 0.75},
        {R"({"type": "hall_reverb", "params": {"mode": "Chamber"}})", 2, 0.5f},
        {R"({"type": "compressor", "params": {"sustain": -2}})", 0, 0.0},
        {R"({"type": "compressor", "params": {"sustain": 0.25, "level": 0.7, "x": 1}})", 1, 0.7},
    };
    for (const auto& c : reads) {
        const PresetLoad load = read(("[" + std::string(c.slot) + "]").c_str(), 0);
        // The tolerance is tight enough to tell 0.8f from 0.8, which are about 1e-8 apart.
        EXPECT_NEAR(value(load, 0, 3 + c.param), c.expected, 1e-12) << c.slot;
    }

    struct WriteCase {
        FxParamKind kind;
        double value;
        json expected;
    };
    // A value between two choices must still write a name: 0.79 writes chamber, which itself reads
    // as 0.75, while 0.99 already belongs to shimmer. A toggle is on from exactly 0.5, and a
    // normalized value past the end is limited.
    const WriteCase writes[] = {
        {FxParamKind::GainDb, 0.75, 7.5},
        {FxParamKind::GainDb, 0.0, -15.0},
        {FxParamKind::NoteDivision, 0.8, "1/4"},
        {FxParamKind::NoteDivision, 1.0, "1/4T"},
        {FxParamKind::NoteDivision, 0.09, "1/16T"},
        {FxParamKind::ReverbMode, 0.99, "shimmer"},
        {FxParamKind::ReverbMode, 0.79, "chamber"},
        {FxParamKind::ReverbMode, 1.0, "shimmer"},
        {FxParamKind::Toggle, 0.5, true},
        {FxParamKind::Toggle, 0.49, false},
        {FxParamKind::Normalized, 1.5, 1.0},
    };
    for (const auto& c : writes)
        EXPECT_EQ(writeFxParams(c.kind, c.value), c.expected) << static_cast<int>(c.kind) << " " << c.value;

    // Delay times come back as they were stored, limited to 20..1200 ms.
    for (const auto& [stored, back] : {std::pair{20.0, 20.0}, {600.0, 600.0}, {1200.0, 1200.0}, {5000.0, 1200.0}}) {
        double v = 0;
        ASSERT_TRUE(readFxParams(FxParamKind::TimeMs, stored, v));
        EXPECT_EQ(writeFxParams(FxParamKind::TimeMs, v), back) << stored;
    }
    // A refused value returns false and leaves the output alone, so a default placed there
    // beforehand survives.
    double untouched = 0.123;
    EXPECT_FALSE(readFxParams(FxParamKind::NoteDivision, "1/32", untouched));
    EXPECT_FALSE(readFxParams(FxParamKind::Toggle, 1, untouched));
    EXPECT_FALSE(readFxParams(FxParamKind::GainDb, "3", untouched));
    EXPECT_EQ(untouched, 0.123);
}

TEST_F(FxSection, TypeValueDecidesWhatIsWritten) {
    PresetState state;
    state.values[fxParamId(0, 0)] = 1.0 / 31.0;
    state.values[fxParamId(0, 1)] = 0.7;
    state.values[fxParamId(0, 2)] = 0.1234567;
    state.values[fxParamId(0, 3)] = 0.25;
    state.values[fxParamId(1, 0)] = 0.27;  // trunc(32 * 0.27) = 8 names no effect
    const json written = writeFxSection(state, 0, 4);
    ASSERT_EQ(written.size(), 4u);
    // The switch value 0.7 counts as on, the mix 0.1234567 is rounded to six decimals, and level
    // has no stored value, so it is written as 0.0.
    EXPECT_EQ(written[0], json::parse(R"({"type": "compressor", "on": true, "mix": 0.123457,
                                          "params": {"sustain": 0.25, "level": 0.0}})"));
    // Slot 1 has a type value without an effect, and slots 2 and 3 have no values at all. They are
    // still written, so the array keeps one entry per slot and positions stay aligned.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(written[t], json::parse(R"({"type": "empty"})")) << t;
}

TEST_F(FxSection, WrittenSlotsReadBackToTheSameValues) {
    PresetState state;
    // Code 7 brings a reverb mode, code 5 a note division and a toggle, and code 0 an empty slot.
    const int codes[] = {7, 5, 2, 0};
    for (int t = 0; t < 4; ++t) {
        const int slot = 4 + t;
        state.values[fxParamId(slot, 0)] = codes[t] / 31.0;
        state.values[fxParamId(slot, 1)] = t % 2;
        state.values[fxParamId(slot, 2)] = 0.125 * (t + 1);
        // This is null for code 0, which has no knobs, hence the test of keys in the lines below.
        const FxParamKeys* keys = fxParamKeysByCode(codes[t]);
        for (int i = 0; i < 6; ++i) {
            // Choices and toggles come back only on their own grid.
            double v = 0.1 * i + 0.0123;
            if (keys && keys->params[static_cast<std::size_t>(i)].kind == FxParamKind::Toggle) v = 1.0;
            if (keys && keys->params[static_cast<std::size_t>(i)].kind == FxParamKind::NoteDivision) v = 0.6;
            if (keys && keys->params[static_cast<std::size_t>(i)].kind == FxParamKind::ReverbMode) v = 0.75;
            state.values[fxParamId(slot, 3 + i)] = v;
        }
    }
    PresetLoad load = ctx.freshLoad();
    readFxSection(writeFxSection(state, 4, 4), 4, 4, load, ctx.context);
    EXPECT_TRUE(load.warnings.empty());
    for (int t = 0; t < 3; ++t) {
        const int slot = 4 + t;
        const auto& info = kFxTypes[static_cast<std::size_t>(codes[t])];
        // Knobs beyond numParams do not belong to the type and are not expected back. The
        // tolerance leaves room for the rounding to six decimals.
        for (int j = 0; j < 3 + info.numParams; ++j)
            EXPECT_NEAR(value(load, slot, j), state.values.at(fxParamId(slot, j)), 1e-6) << slot << "/" << j;
    }
    // An empty slot is written as its type alone, so its other values are not compared.
    EXPECT_EQ(value(load, 7, 0), 0.0);
}

TEST(FxParamKeys, LookupsByCodeAndName) {
    // Code 0 is a real type, so an unknown name has to give -1 instead.
    EXPECT_EQ(fxTypeCodeByName("empty"), 0);
    EXPECT_EQ(fxTypeCodeByName("spring_reverb"), 6);
    EXPECT_EQ(fxTypeCodeByName("Empty"), -1);
    EXPECT_EQ(fxTypeName(0), "empty");
    EXPECT_EQ(fxTypeName(7), "hall_reverb");
    // Codes end at 7. Past that the name is empty and the info pointer is null, whereas code 0 has
    // a name but no row of knob keys.
    EXPECT_EQ(fxTypeName(8), "");
    EXPECT_EQ(fxParamKeysByCode(0), nullptr);
    ASSERT_NE(fxParamKeysByCode(5), nullptr);
    EXPECT_STREQ(fxParamKeysByCode(5)->params[5].key, "note");
    EXPECT_EQ(fxTypeInfo(8), nullptr);
    EXPECT_EQ(fxTypeInfo(3)->numParams, 4);
    EXPECT_EQ(fxSlotName(0), "Pre 1");
    EXPECT_EQ(fxSlotName(3), "Pre 4");
    EXPECT_EQ(fxSlotName(4), "Post 1");
    EXPECT_EQ(fxSlotName(7), "Post 4");
    // Every stored parameter of a row is one the FX type table has.
    for (const auto& row : kFxParamKeys)
        for (int i = 0; i < kFxKnobs; ++i)
            EXPECT_EQ(row.params[static_cast<std::size_t>(i)].key != nullptr, i < fxTypeInfo(row.code)->numParams)
                << row.typeName << " " << i;
}

}  // namespace
