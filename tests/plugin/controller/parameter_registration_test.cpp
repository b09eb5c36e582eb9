// The sound parameters as a host lists them: order, titles, kinds, flags,
// defaults, list texts and the mapped ranges.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/controller/parameter_registration.h"
#include "plugin/presets/preset_value_laws.h"
#include "plugin/processor/param_table.h"
#include "sdk/vst3/host/controller_checks.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Checks the parameter list that a started controller shows a host against literal ids, texts and
// numbers, so a changed id or range fails here. Each test calls start first: start(true) brings in
// the small test amp catalogue, while start(false) leaves the amp channels unnamed. After that the
// tests read by position to check the order and by id to check the content. The helpers cover
// reading by id, and a failed lookup is reported without ending the test.
class ParameterRegistration : public vesh::test::ControllerWithCatalogue {
protected:
    ParameterInfo info(ParamID id) {
        ParameterInfo i{};
        EXPECT_EQ(controller->getParameterInfoByTag(id, i), kResultOk) << id;
        return i;
    }
    // A step count is the number of gaps between entries, so 31 steps mean 32 entries.
    int32 entries(ParamID id) { return info(id).stepCount + 1; }
    // The text of list entry `index` of a list with `count` entries.
    std::string entry(ParamID id, int index, int count) { return valueText(id, static_cast<double>(index) / (count - 1)); }
};

// Written out by hand rather than taken from the registration code, so that the two can disagree.
// The runs hold 4, 72, 28, 28 and 72 ids, 204 in all.
std::vector<ParamID> expectedOrder() {
    std::vector<ParamID> ids = {200, 201, 202, 203};
    // Slots lie 16 ids apart but use only nine, which leaves gaps: slot 7 ends at 500 + 16 * 7 + 8
    // = 620.
    for (ParamID s = 0; s < 8; ++s)
        for (ParamID j = 0; j < 9; ++j) ids.push_back(500 + 16 * s + j);
    for (ParamID id = 300; id <= 327; ++id) ids.push_back(id);
    // 425 and 426 stand out of numeric order, after 402 and after 410. Sorting this list would
    // break the match with the positions a host sees.
    for (ParamID id : {400, 401, 402, 425, 403, 404, 405, 406, 407, 408, 409, 410, 426, 411, 412, 413, 414, 415, 416,
                       417, 418, 419, 420, 421, 422, 423, 424, 900})
        ids.push_back(id);
    for (ParamID k = 0; k < 8; ++k)
        for (ParamID j = 0; j < 9; ++j) ids.push_back(1000 + 16 * k + j);
    return ids;
}

TEST_F(ParameterRegistration, HostListsTheIdsInRegistrationOrder) {
    start(true);
    const std::vector<ParamID> expected = expectedOrder();
    ASSERT_EQ(expected.size(), 204u);
    std::vector<ParamID> listed;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo i2{};
        ASSERT_EQ(controller->getParameterInfo(i, i2), kResultOk);
        listed.push_back(i2.id);
    }
    // The controller may list further parameters after these 204. The assert also keeps the fixed
    // indexes and the iterator range below inside the vector.
    ASSERT_GE(listed.size(), expected.size());
    // First and last id of each run, by position.
    struct Case {
        std::size_t index;
        ParamID id;
    };
    const std::vector<Case> cases = {{0, 200},   {3, 203},   {4, 500},   {75, 620},  {76, 300},  {89, 313},
                                     {90, 314},  {93, 317},  {94, 318},  {102, 326}, {103, 327}, {104, 400},
                                     {107, 425}, {116, 426}, {130, 424}, {131, 900}, {132, 1000}, {203, 1120}};
    for (const Case& c : cases) EXPECT_EQ(listed[c.index], c.id) << "position " << c.index;
    EXPECT_EQ(std::vector<ParamID>(listed.begin(), listed.begin() + 204), expected);

    std::string error;
    EXPECT_TRUE(Host::checkController(controller.get(), error)) << error;
}

TEST_F(ParameterRegistration, TitlesUnitsAndFlags) {
    start(false);
    struct Case {
        ParamID id;
        std::string title;
        std::string units;
        int32 steps;
        // Bits of the VST 3 ParameterInfo flags: 1 can automate, 2 read only, 8 list, 16 hidden.
        // So 9 is an automatable list and 18 a hidden, read-only parameter.
        int32 flags;
    };
    const std::vector<Case> cases = {
        {200, "Input Trim", "dB", 0, 1},        {201, "Gate", "", 1, 1},
        {203, "Gate Release", "ms", 0, 1},      {300, "Amp Channel", "", 31, 9},
        {302, "Amp Knob 1", "%", 0, 1},         {317, "Amp Switch 4", "", 3, 9},
        {318, "Amp Source", "", 1, 18},         {319, "Capture Gain", "dB", 0, 18},
        {325, "Capture Output", "", 2, 18},     {326, "Capture Calibrate Input", "", 1, 18},
        {327, "Amp Bypass", "", 1, 1},          {401, "Cab IR", "", 15, 9},
        {425, "Cab Microphone", "", 0, 1},      {426, "Cab Mic 2 Microphone", "", 0, 1},
        {417, "Cab Room Type", "", 7, 9},       {420, "Cab Room Pre-delay", "ms", 0, 1},
        {533, "NAM 3 In", "dB", 0, 1},          {620, "NAM 8 Treble", "%", 0, 1},
        {1082, "Post 2 Mix", "%", 0, 1},        {1120, "Post 4 P6", "", 0, 1},
        {1000, "Pre 1 Type", "", 31, 9},        {900, "Output Level", "dB", 0, 1},
    };
    for (const Case& c : cases) {
        const ParameterInfo i = info(c.id);
        EXPECT_EQ(vesh::test::text16(i.title), c.title) << c.id;
        EXPECT_EQ(vesh::test::text16(i.units), c.units) << c.id;
        EXPECT_EQ(i.stepCount, c.steps) << c.id;
        EXPECT_EQ(i.flags, c.flags) << c.id;
    }
    // Runs over the full list, beyond the cases above. 327 is titled Amp Bypass, yet it must not
    // carry the flag that marks the host's own bypass.
    for (int32 n = 0; n < controller->getParameterCount(); ++n) {
        ParameterInfo i{};
        controller->getParameterInfo(n, i);
        EXPECT_EQ(i.shortTitle[0], 0) << i.id;
        EXPECT_EQ(i.unitId, kRootUnitId) << i.id;
        EXPECT_EQ(i.flags & ParameterInfo::kIsBypass, 0) << i.id;
    }
    EXPECT_EQ(OlvarenVesh::effectSlotName(0), "Pre 1");
    EXPECT_EQ(OlvarenVesh::effectSlotName(3), "Pre 4");
    EXPECT_EQ(OlvarenVesh::effectSlotName(4), "Post 1");
}

TEST_F(ParameterRegistration, NormalisedDefaults) {
    start(false);
    struct Case {
        ParamID id;
        double normalized;
    };
    // For a stepped parameter the default is entry / steps: 401 has 15 steps, so 0.2 is entry 3,
    // and 325 has 2 steps, so 0.5 is entry 1.
    const std::vector<Case> cases = {{202, 0.375}, {203, 0.5}, {401, 0.2}, {409, 0.2}, {325, 0.5}, {418, 0.35},
                                     {419, 0.3},   {420, 0.08}, {410, 1.0}, {422, 0.0}, {423, 1.0}, {406, 1.0},
                                     {505, 1.0},   {506, 0.5},  {1002, 1.0}, {1003, 0.5}};
    // A fresh controller must also stand at its defaults, so both the advertised default and the
    // current value are compared.
    for (const Case& c : cases) {
        EXPECT_NEAR(info(c.id).defaultNormalizedValue, c.normalized, 1e-12) << c.id;
        EXPECT_NEAR(controller->getParamNormalized(c.id), c.normalized, 1e-12) << c.id;
    }
}

TEST_F(ParameterRegistration, EmptyCatalogueDefaultsMatchTheProcessorTable) {
    // No catalogue here, because with one the switch defaults follow the amp of channel 0 and can
    // differ from the fixed table.
    start(false);
    OlvarenVesh::ParamTable table;
    table.setDefaults();
    int compared = 0;
    for (const ParamID id : expectedOrder()) {
        ASSERT_GE(OlvarenVesh::paramIndex(static_cast<int32>(id)), 0) << id;
        controller->recordDefaultValue(id);
        ASSERT_EQ(controller->defaultValues.count(id), 1u) << id;
        EXPECT_NEAR(controller->defaultValues[id], table.value(static_cast<int32>(id)), 1e-6) << id;
        ++compared;
    }
    // Ties the two sizes together: a row added to the table without an id in the expected order
    // fails here, even when each compared value matches.
    EXPECT_EQ(compared, OlvarenVesh::kParamTableSize);
    controller->recordDefaultValue(2500);
    EXPECT_EQ(controller->defaultValues.count(2500), 0u);
}

TEST_F(ParameterRegistration, ListTextsFromTheCatalogues) {
    start(false);
    ASSERT_EQ(entries(300), 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(entry(300, i, 32), "--") << i;

    const vesh::dsp::CabCatalogue& cabs = vesh::dsp::defaultCabCatalogue();
    for (ParamID id : {401u, 409u}) {
        ASSERT_EQ(entries(id), 16);
        for (int code = 0; code < 16; ++code) {
            const vesh::dsp::CabPackInfo* pack = cabs.entryFor(code);
            // Codes may have holes. A code without a pack keeps its place in the list and reads
            // "--", as code 1 does while code 0 is Main.
            EXPECT_EQ(entry(id, code, 16), pack ? pack->name : "--") << id << " code " << code;
        }
    }
    EXPECT_EQ(entry(401, 0, 16), "Main");
    EXPECT_EQ(entry(401, 1, 16), "--");

    const std::vector<std::string> types = {"Empty", "Compressor", "EQ", "Flanger", "Phaser", "Delay", "Spring Reverb",
                                            "Hall Reverb"};
    // The first and the last effect slot, 1000 and 1000 + 16 * 7 = 1112, stand in for all eight.
    // Entries 0 to 7 are named and the other 24 read "--".
    for (ParamID id : {1000u, 1112u}) {
        ASSERT_EQ(entries(id), 32);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(entry(id, i, 32), i < 8 ? types[static_cast<std::size_t>(i)] : "--") << id << " " << i;
    }
    ASSERT_EQ(entries(417), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(entry(417, i, 8), i == 0 ? "Generated Room" : (i == 1 ? "User IR" : "--")) << i;
}

TEST_F(ParameterRegistration, AmpChannelListNamesTheCatalogueChannels) {
    start(true);
    EXPECT_EQ(entry(300, 0, 32), "one Clean");
    EXPECT_EQ(entry(300, 2, 32), "two Solo");
    EXPECT_EQ(entry(300, 3, 32), "--");
    // The switch defaults are those of channel 0's amp: Boost on = 1/3.
    EXPECT_NEAR(info(314).defaultNormalizedValue, 1.0 / 3.0, 1e-7);
    EXPECT_EQ(info(315).defaultNormalizedValue, 0.0);
}

TEST_F(ParameterRegistration, MappedRangesConvertBothWays) {
    start(false);
    // 203 runs logarithmically from 5 to 2000, a ratio of 400. A quarter of the way is 5 *
    // 400^0.25 = 22.36, shown as 22, and halfway is 5 * 20 = 100.
    EXPECT_EQ(valueText(203, 0.25), "22");
    EXPECT_EQ(valueText(203, 0.75), "447");
    EXPECT_EQ(valueText(203, 0.5), "100");
    struct Case {
        ParamID id;
        double plain;
    };
    const std::vector<Case> cases = {{203, 5}, {203, 2000}, {422, 20}, {422, 100}, {422, 500}, {423, 2000},
                                     {423, 6324.555}, {423, 20000}};
    for (const Case& c : cases) {
        const double v = controller->plainParamToNormalized(c.id, c.plain);
        EXPECT_NEAR(controller->normalizedParamToPlain(c.id, v), c.plain, 1e-9 * c.plain) << c.id;
    }
    // 422 covers 20 to 500. 100 / 20 is 5 and 500 / 20 is 25, the square of 5, so the result is
    // 0.5.
    EXPECT_NEAR(controller->plainParamToNormalized(422, 100), std::log(5.0) / std::log(25.0), 1e-12);
    EXPECT_NEAR(controller->plainParamToNormalized(423, 6324.555320336759), 0.5, 1e-12);
    EXPECT_NEAR(controller->normalizedParamToPlain(422, 0.5), 100.0, 1e-9);
    // Out of range plain values are clamped before the law.
    EXPECT_EQ(controller->plainParamToNormalized(422, 5), 0.0);
    EXPECT_EQ(controller->plainParamToNormalized(423, 1e6), 1.0);

    std::u16string text = u"100";
    ParamValue v = -1;
    ASSERT_EQ(controller->getParamValueByString(422, text.data(), v), kResultOk);
    EXPECT_NEAR(v, std::log(5.0) / std::log(25.0), 1e-12);
    text = u"1000";
    ASSERT_EQ(controller->getParamValueByString(203, text.data(), v), kResultOk);
    // Typed text has to follow the same law as releaseMsToNormalized: ln(1000 / 5) / ln(400),
    // about 0.884.
    EXPECT_NEAR(v, OlvarenVesh::releaseMsToNormalized(1000), 1e-12);
}

}  // namespace
