/*
 * Pins down what the pedal factory offers: the accepted ids, the pedal type behind each and its
 * full parameter list. One table of expected values drives both the descriptor test and the
 * playing test. The equaliser is tested apart, because its 48 parameters come from a generated
 * table that its instances share. Parameters are addressed by position, so the order of the rows
 * is part of what is checked.
 */
#include "dsp/effects/make_pedal_effect.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/pedals/delay_pedal.h"
#include "dsp/pedals/dyna_comp_pedal.h"
#include "dsp/pedals/electric_mistress_pedal.h"
#include "dsp/pedals/eq_param_table.h"
#include "dsp/pedals/eq_pedal.h"
#include "dsp/pedals/noise_gate_pedal.h"
#include "dsp/pedals/pedal_effect.h"
#include "dsp/pedals/phaser_pedal.h"
#include "dsp/reverb/hall_reverb_pedal.h"
#include "dsp/reverb/reverb_pedal.h"

namespace {

using vesh::dsp::Effect;
using vesh::dsp::makePedalEffect;
using vesh::dsp::ParamKind;
using vesh::dsp::PedalEffect;
using Eq = vesh::dsp::detail::EqPedal<8>;

// The expected contents of one parameter's info. The limits are in the displayed unit, while the
// defaults lie between 0 and 1: the gate's threshold runs from -90 to -20 dB, yet its default is
// 0.
struct Descriptor {
    const char* id;
    const char* name;
    float defaultValue;
    double minValue;
    double maxValue;
    const char* unit;
    ParamKind kind;
    std::vector<std::string> choices;
};

template <class T>
bool holds(const Effect& fx) {
    // The pointer form of the cast yields null on a mismatch, so a wrong pedal type becomes a
    // failed expectation instead of an exception.
    return dynamic_cast<const PedalEffect<T>*>(&fx) != nullptr;
}

// One row per factory id. The function pointer refers to one instantiation of the type check
// above, which lets rows for different pedal classes sit in one vector.
struct Case {
    const char* id;
    const char* name;
    bool (*holdsPedal)(const Effect&);
    std::vector<Descriptor> params;
};

const ParamKind kLin = ParamKind::Linear;

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid for every test. Adding a row puts that id through both tests that loop over it; the
// equaliser has no row here.
const std::vector<Case>& cases() {
    static const std::vector<Case> kCases = {
        {"noise_gate", "Noise Gate", holds<vesh::dsp::detail::NoiseGatePedal>, {{"threshold", "Threshold", 0.0f, -90, -20, "dB", kLin, {}}}},
        {"compressor",
         "Compressor",
         holds<DynaCompPedal>,
         {{"sensitivity", "Sensitivity", 0.5f, 0, 100, "%", kLin, {}}, {"output", "Output", 0.5f, 0, 100, "%", kLin, {}}}},
        {"delay",
         "Delay",
         holds<DelayPedal>,
         {{"sync", "Sync", 0.0f, 0, 1, "", ParamKind::Toggle, {}},
          {"note", "Note", 0.8f, 0, 5, "", ParamKind::Choice, {"1/16T", "1/16", "1/8T", "1/8", "1/4", "1/4T"}},
          {"time", "Time", 0.4f, 20, 1200, "ms", kLin, {}},
          {"feedback", "Feedback", 0.35f, 0, 88, "%", kLin, {}},
          {"mix", "Mix", 0.3f, 0, 100, "%", kLin, {}},
          {"mod_rate", "Mod Rate", 0.15f, 0.05, 6.0, "Hz", kLin, {}},
          {"mod_depth", "Mod Depth", 0.0f, 0, 8, "ms", kLin, {}}}},
        {"spring_reverb",
         "Spring Reverb",
         holds<ReverbPedal>,
         {{"mix", "Mix", 0.35f, 0, 100, "%", kLin, {}},
          {"decay", "Decay", 0.5f, 0, 100, "%", kLin, {}},
          {"tone", "Tone", 0.3f, 0, 100, "%", kLin, {}}}},
        {"hall_reverb",
         "Hall Reverb",
         holds<HallReverbPedal>,
         {{"mix", "Mix", 0.35f, 0, 100, "%", kLin, {}},
          {"decay", "Decay", 0.5f, 0, 100, "%", kLin, {}},
          {"tone", "Tone", 0.3f, 0, 100, "%", kLin, {}},
          {"mode", "Mode", 0.5f, 0, 4, "", ParamKind::Choice, {"Plate", "Room", "Hall", "Chamber", "Shimmer"}}}},
        {"flanger",
         "Flanger",
         holds<ElectricMistressPedal>,
         {{"rate", "Rate", 0.5f, 0.2, 8.0, "Hz", kLin, {}},
          {"range", "Range", 0.5f, 0, 100, "%", kLin, {}},
          {"color", "Color", 0.5f, 0, 100, "%", kLin, {}},
          {"filter_matrix", "Filter Matrix", 0.0f, 0, 1, "", ParamKind::Toggle, {}},
          {"mix", "Mix", 0.5f, 0, 100, "%", kLin, {}}}},
        {"phaser",
         "Phaser",
         holds<PhaserPedal>,
         {{"speed", "Speed", 0.5f, 0.6, 6.0, "Hz", ParamKind::Logarithmic, {}}, {"depth", "Depth", 0.5f, 0, 100, "%", kLin, {}}}},
    };
    return kCases;
}

TEST(MakePedalEffect, EveryDescriptorMatchesItsTable) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.id);
        auto fx = makePedalEffect(c.id);
        ASSERT_NE(fx, nullptr);
        EXPECT_STREQ(fx->id(), c.id);
        EXPECT_STREQ(fx->displayName(), c.name);
        EXPECT_TRUE(c.holdsPedal(*fx));
        // This has to be fatal: the loop below indexes the expected rows by the effect's own
        // count, and a longer list would read past their end.
        ASSERT_EQ(fx->numParams(), static_cast<int>(c.params.size()));
        for (int i = 0; i < fx->numParams(); ++i) {
            const auto& want = c.params[static_cast<std::size_t>(i)];
            const auto& got = fx->paramInfo(i);
            SCOPED_TRACE(want.id);
            EXPECT_STREQ(got.id, want.id);
            EXPECT_STREQ(got.name, want.name);
            EXPECT_EQ(got.defaultValue, want.defaultValue);
            // A new effect must report the declared default as its current value, compared exactly
            // and not within a tolerance.
            EXPECT_EQ(fx->getParam(i), want.defaultValue);
            EXPECT_EQ(got.minValue, want.minValue);
            EXPECT_EQ(got.maxValue, want.maxValue);
            EXPECT_STREQ(got.unit, want.unit);
            EXPECT_EQ(got.kind, want.kind);
            // Fatal for the same reason as the parameter count: the choice loop uses this number
            // to index the expected names.
            ASSERT_EQ(got.choiceCount, static_cast<int>(want.choices.size()));
            // A parameter without choices must carry a null array, not merely a count of zero.
            EXPECT_EQ(got.choices == nullptr, want.choices.empty());
            for (int k = 0; k < got.choiceCount; ++k) EXPECT_EQ(got.choices[k], want.choices[static_cast<std::size_t>(k)]);
        }
    }
}

TEST(MakePedalEffect, EqEffectsShareTheGeneratedTableWithEveryBandOff) {
    auto a = makePedalEffect("eq");
    auto b = makePedalEffect("eq");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->id(), "eq");
    EXPECT_STREQ(a->displayName(), "Parametric EQ");
    ASSERT_EQ(a->numParams(), 48);
    ASSERT_EQ(b->numParams(), 48);
    const auto& shared = vesh::dsp::detail::eqParamTable();
    // A second table, built separately, supplies the expected contents, while the shared one
    // supplies the expected addresses.
    vesh::dsp::detail::EqParamTable fresh;
    vesh::dsp::detail::buildEqParamTable(fresh);
    for (int i = 0; i < 48; ++i) {
        // Comparing addresses shows that both effects refer to the same entries and hold no copies
        // of their own.
        EXPECT_EQ(&a->paramInfo(i), &shared.params[i]);
        EXPECT_EQ(&b->paramInfo(i), &shared.params[i]);
        EXPECT_STREQ(a->paramInfo(i).id, fresh.params[i].id);
        EXPECT_EQ(a->getParam(i), fresh.params[i].defaultValue) << i;
        EXPECT_EQ(b->getParam(i), fresh.params[i].defaultValue) << i;
    }
    const auto* eq = dynamic_cast<const PedalEffect<Eq>*>(a.get());
    ASSERT_NE(eq, nullptr);
    for (int band = 0; band < 8; ++band) {
        // Each band takes six consecutive parameters, with its on switch first: 8 * 6 = 48, and
        // band 3 starts at index 18. The pedals of both channels must agree with the parameter
        // value.
        EXPECT_EQ(a->getParam(band * 6), 0.0f);
        EXPECT_FALSE(eq->leftPedal().band(band).enabled);
        EXPECT_FALSE(eq->rightPedal().band(band).enabled);
    }
}

// Ids are matched whole and by case: added spaces, a trailing newline, a display name or part of
// an id such as "reverb" must all give null.
TEST(MakePedalEffect, OnlyExactIdsMatch) {
    for (const char* id : {"Compressor", "compressor ", " compressor", "", "Parametric EQ", "eq\n", "reverb"})
        EXPECT_EQ(makePedalEffect(id), nullptr) << '"' << id << '"';
}

TEST(MakePedalEffect, EffectsArePreparedAt48kAndPlay) {
    for (const auto& c : cases()) {
        auto fx = makePedalEffect(c.id);
        ASSERT_NE(fx, nullptr);
        std::vector<float> l(512), r(512);
        // A square wave with a period of 48 samples, which is 1 kHz at 48 kHz. There is no prepare
        // call before it, since the factory must hand out effects that are ready to play.
        for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = (i % 48 < 24) ? 0.3f : -0.3f;
        fx->process(l.data(), r.data(), 512);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l[i])) << c.id;
            // Both channels get the same input, so the outputs must be identical; any difference
            // in state or modulation between left and right would fail here.
            ASSERT_EQ(l[i], r[i]) << c.id << " " << i;
        }
    }
    auto eq = makePedalEffect("eq");
    // Casting to a reference throws if the type is wrong, so no null check is needed.
    EXPECT_EQ(dynamic_cast<const PedalEffect<Eq>&>(*eq).leftPedal().designRate(), 48000.0);
}

}  // namespace
