// The effect and cabinet descriptions the page reads.

#include "plugin/editor/fx_cab_functions.h"

#include <gtest/gtest.h>

#include "dsp/effects/effect_tables.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using nlohmann::json;

// Checks the JSON and fixed strings that describe effects, rooms and cabinets to the page. The
// tests call the functions directly, mostly comparing whole JSON values, so an added or lost field
// in those shows up as a failure. Cabinet sources depend on a folder named by an environment
// variable, which that test points at a temporary one. The readout test takes its expected ranges
// from the DSP parameter tables, so the page and the pedals cannot drift apart for the knobs it
// covers.
TEST(FxCabFunctions, FxTypesCarryTheTableWithChoiceLists) {
    const json types = OlvarenVesh::uiGetFxTypes();
    ASSERT_EQ(types.size(), 8u);
    const json& empty = types[0];
    EXPECT_EQ(empty["numParams"], 0);
    EXPECT_EQ(empty["paramNames"], json::array({"", "", "", "", "", ""}));
    EXPECT_EQ(empty["choices"], json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}));
    EXPECT_EQ(empty["stereo"], false);

    const json& delay = types[5];
    EXPECT_EQ(delay["name"], "Delay");
    // This is 0.4f widened to double. Comparing the dumped text pins those digits: a value handled
    // as the double 0.4 would dump as 0.4 and fail.
    EXPECT_EQ(delay["defaults"][0].dump(), "0.4000000059604645");
    EXPECT_EQ(delay["defaultMix"].dump(), "0.30000001192092896");
    EXPECT_EQ(delay["fullWet"], true);

    const json& hall = types[7];
    EXPECT_EQ(hall["choices"][2], json::array({"Plate", "Room", "Hall", "Chamber", "Shimmer"}));
    EXPECT_TRUE(hall["choices"][0].is_null());
    // The code must equal the position, since the tests here pick a type by its index.
    for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(types[i]["code"], i);
}

TEST(FxCabFunctions, LayoutAndRoomTypesAreFixed) {
    EXPECT_EQ(OlvarenVesh::uiGetFxLayout(), json({{"numPre", 4}, {"numPost", 4}, {"typeCapacity", 32}}));
    EXPECT_STREQ(OlvarenVesh::roomTypeName(0), "Generated Room");
    EXPECT_STREQ(OlvarenVesh::roomTypeName(1), "User IR");
    EXPECT_EQ(OlvarenVesh::roomTypeName(2), nullptr);
    EXPECT_EQ(OlvarenVesh::roomTypeName(-1), nullptr);
}

TEST(FxCabFunctions, CabSourcesWithoutPacksListOnlyTheBuiltIns) {
    vesh::test::TempDir irs;
    // Set before the sources are asked for, and declared after the folder so that it is destroyed
    // first, while the folder still stands.
    vesh::test::ScopedEnv irDir{"VESH_IR_DIR", irs.path().string()};
    const json answer = OlvarenVesh::uiGetCabSources();
    EXPECT_EQ(answer["capacity"], 16);
    EXPECT_EQ(answer["roomTypeCapacity"], 8);
    EXPECT_EQ(answer["roomCaptures"], false);
    EXPECT_EQ(answer["roomTypes"],
              json::array({{{"code", 0}, {"name", "Generated Room"}}, {{"code", 1}, {"name", "User IR"}}}));
    // Without this an empty list would pass, because the loop below would check nothing.
    ASSERT_FALSE(answer["sources"].empty());
    for (const json& source : answer["sources"]) {
        EXPECT_NE(source["kind"], "mic") << source;
        EXPECT_FALSE(source.contains("lines"));
    }
}

TEST(FxCabFunctions, DescribeCabOfAFreeCodeIsInvalid) {
    const json none = {{"valid", false},     {"position", ""},   {"mic", ""},
                       {"preamp", ""},       {"offset", 0.0},    {"distance", 0.0},
                       {"rows", 0},          {"fallback", false}, {"offsetSpan", {0.0, 0.0}},
                       {"distanceSpan", {0.0, 0.0}}};
    for (const json& args : {json::array({20}), json::array({20, 0.5, 0.5, 0.5, 0.5, 0.5}), json::array()})
        EXPECT_EQ(OlvarenVesh::uiDescribeCab(args), none) << args;
}

// The readouts follow the pedals the slot drives: a knob handed on unchanged
// reads in its pedal's range and unit.
TEST(FxCabFunctions, ReadoutsMatchThePedalsTheKnobsDrive) {
    const json types = OlvarenVesh::uiGetFxTypes();
    struct Case {
        int type, knob;
        const vesh::dsp::ParamInfo& pedal;
    };
    // A slot knob and its pedal parameter can have different indexes: delay knob 2 reads
    // kDelayParams[5]. Reordering a DSP table therefore means changing the indexes here too.
    const Case cases[] = {
        {1, 0, vesh::dsp::kCompressorParams[0]},  {1, 1, vesh::dsp::kCompressorParams[1]},
        {3, 0, vesh::dsp::kFlangerParams[0]},     {3, 2, vesh::dsp::kFlangerParams[2]},
        {4, 0, vesh::dsp::kPhaserParams[0]},      {4, 1, vesh::dsp::kPhaserParams[1]},
        {5, 0, vesh::dsp::kDelayParams[2]},       {5, 1, vesh::dsp::kDelayParams[3]},
        {5, 2, vesh::dsp::kDelayParams[5]},       {5, 3, vesh::dsp::kDelayParams[6]},
        {6, 0, vesh::dsp::kSpringReverbParams[1]}, {6, 1, vesh::dsp::kSpringReverbParams[2]},
        {7, 0, vesh::dsp::kHallReverbParams[1]},  {7, 1, vesh::dsp::kHallReverbParams[2]},
    };
    for (const Case& c : cases) {
        const json& r = types[c.type]["readouts"][c.knob];
        EXPECT_EQ(r["min"], c.pedal.minValue) << c.type << "/" << c.knob;
        EXPECT_EQ(r["max"], c.pedal.maxValue) << c.type << "/" << c.knob;
        EXPECT_EQ(r["unit"], c.pedal.unit) << c.type << "/" << c.knob;
        // For these rows a logarithmic parameter must give "log" and any other kind "linear";
        // "steps" and "bands" belong to the list knobs checked below.
        EXPECT_EQ(r["law"], c.pedal.kind == vesh::dsp::ParamKind::Logarithmic ? "log" : "linear");
    }
    EXPECT_EQ(types[5]["readouts"][5]["names"], json::array({"1/16T", "1/16", "1/8T", "1/8", "1/4", "1/4T"}));
    EXPECT_EQ(types[5]["readouts"][5]["law"], "steps");
    // The readout must use the same names as the choice list, or one knob position would carry two
    // labels.
    EXPECT_EQ(types[7]["readouts"][2]["names"], types[7]["choices"][2]);
    EXPECT_EQ(types[7]["readouts"][2]["law"], "bands");
    EXPECT_EQ(types[2]["readouts"][5]["unit"], "dB");
    // Every used knob has a readout, every unused one none.
    for (const json& type : types)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(type["readouts"][k].is_null(), k >= type["numParams"].get<int>()) << type["name"] << k;
}
