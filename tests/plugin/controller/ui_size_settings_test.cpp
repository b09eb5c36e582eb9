// The editor size settings: scale rounding, normalisation and the JSON form
// saved in the controller state and the machine settings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/controller/ui_size_settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace OlvarenVesh::UiSize;
using nlohmann::json;

TEST(UiSizeSettings, ScalesRoundAndClamp) {
    struct Case {
        double in;
        double autoScale;
        double fixedScale;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {1.0, 1.0, 1.0},       {1.234, 1.23, 1.234},  {1.0625, 1.06, 1.063}, {1.125, 1.13, 1.125},
        {0.5, 0.75, 0.75},     {3.5, 2.86, 2.86},     {0.0, 1.0, 1.0},       {-2.0, 1.0, 1.0},
        {std::nan(""), 1.0, 1.0}, {inf, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(roundAutoScale(c.in), c.autoScale, 1e-12) << c.in;
        EXPECT_NEAR(roundFixedScale(c.in), c.fixedScale, 1e-12) << c.in;
    }
}

TEST(UiSizeSettings, NormalizeKeepsAutoOnTheCurrentLayout) {
    struct Case {
        const char* name;
        Settings in;
        Settings out;
    };
    const Case cases[] = {
        {"auto", {kAutoMode, 1.234, 1040}, {kAutoMode, 1.23, 1340}},
        {"unknown mode reads auto", {7, 1.5, 1040}, {kAutoMode, 1.5, 1340}},
        {"fixed keeps its base", {kFixedMode, 1.0625, 1040}, {kFixedMode, 1.063, 1040}},
        {"fixed without a base is legacy", {kFixedMode, 1.5, 0}, {kFixedMode, 1.5, 1040}},
    };
    for (const Case& c : cases) {
        const Settings s = normalize(c.in);
        EXPECT_EQ(s.mode, c.out.mode) << c.name;
        EXPECT_NEAR(s.scale, c.out.scale, 1e-12) << c.name;
        EXPECT_EQ(s.base, c.out.base) << c.name;
    }
}

TEST(UiSizeSettings, PixelSizeKeepsTheDesignAspect) {
    struct Case {
        double scale;
        int width;
        int height;
    };
    const Case cases[] = {{1.0, 1340, 640}, {1.5, 2010, 960}, {0.75, 1005, 480}, {1.25, 1675, 800}, {2.0, 2680, 1280}};
    for (const Case& c : cases) {
        const PixelSize size = sizeForScale(c.scale);
        EXPECT_EQ(size.width, c.width) << c.scale;
        EXPECT_EQ(size.height, c.height) << c.scale;
    }
}

TEST(UiSizeSettings, JsonWritesSortedNormalisedMembers) {
    EXPECT_EQ(settingsToJson(Settings{}).dump(), R"({"base":1340,"mode":"auto","scale":1.0})");
    EXPECT_EQ(settingsToJson(Settings{kFixedMode, 1.5, 1040}).dump(), R"({"base":1040,"mode":"fixed","scale":1.5})");
    EXPECT_EQ(settingsToJson(Settings{kAutoMode, 1.234, 1040}).dump(), R"({"base":1340,"mode":"auto","scale":1.23})");
}

TEST(UiSizeSettings, JsonReadsWhatItWrites) {
    for (const Settings& s : {Settings{}, Settings{kFixedMode, 1.75, 1340}, Settings{kFixedMode, 2.0, 1040},
                              Settings{kAutoMode, 1.5, 1340}}) {
        Settings back;
        ASSERT_TRUE(settingsFromJson(settingsToJson(s), back));
        EXPECT_EQ(back.mode, s.mode);
        EXPECT_DOUBLE_EQ(back.scale, s.scale);
        EXPECT_EQ(back.base, s.base);
    }
}

TEST(UiSizeSettings, JsonReaderRules) {
    struct Case {
        const char* text;
        bool ok;
        Settings expected;  // when ok
    };
    const Case cases[] = {
        // mode: required and exact
        {R"({"mode": "auto"})", true, {kAutoMode, 1.0, 1340}},
        {R"({"mode": "Auto", "scale": 1.5})", false, {}},
        {R"({"mode": "zoom", "scale": 1.5})", false, {}},
        {R"({"mode": 1, "scale": 1.5})", false, {}},
        {R"({"scale": 1.5})", false, {}},
        // scale: auto falls back to 1.0, fixed needs a valid one
        {R"({"mode": "auto", "scale": -1})", true, {kAutoMode, 1.0, 1340}},
        {R"({"mode": "auto", "scale": "2"})", true, {kAutoMode, 1.0, 1340}},
        {R"({"mode": "auto", "scale": 1.456, "base": 1040})", true, {kAutoMode, 1.46, 1340}},
        {R"({"mode": "fixed"})", false, {}},
        {R"({"mode": "fixed", "scale": 0})", false, {}},
        {R"({"mode": "fixed", "scale": -1.5})", false, {}},
        {R"({"mode": "fixed", "scale": "1.5"})", false, {}},
        {R"({"mode": "fixed", "scale": null})", false, {}},
        {R"({"mode": "fixed", "scale": 9})", true, {kFixedMode, 2.86, 1040}},
        // base: an integer of at least 1, else the legacy layout
        {R"({"mode": "fixed", "scale": 1.5, "base": 1340})", true, {kFixedMode, 1.5, 1340}},
        {R"({"mode": "fixed", "scale": 1.5, "base": 1340.0})", true, {kFixedMode, 1.5, 1040}},
        {R"({"mode": "fixed", "scale": 1.5, "base": 0})", true, {kFixedMode, 1.5, 1040}},
        {R"({"mode": "fixed", "scale": 1.5, "base": -5})", true, {kFixedMode, 1.5, 1040}},
        {R"({"mode": "fixed", "scale": 1.5, "base": "1340"})", true, {kFixedMode, 1.5, 1040}},
        {R"({"mode": "fixed", "scale": 1.5, "base": 1})", true, {kFixedMode, 1.5, 1}},
        {R"({"mode": "fixed", "scale": 1.5, "base": 4294967296})", true, {kFixedMode, 1.5, 1040}},
        {R"({"mode": "fixed", "scale": 1.5, "base": 18446744073709551615})", true, {kFixedMode, 1.5, 1040}},
        // not an object
        {R"([])", false, {}},
        {R"("auto")", false, {}},
        {R"(null)", false, {}},
    };
    for (const Case& c : cases) {
        Settings s{kFixedMode, 1.111, 777};  // a refusal leaves these as they are
        EXPECT_EQ(settingsFromJson(json::parse(c.text), s), c.ok) << c.text;
        const Settings expected = c.ok ? c.expected : Settings{kFixedMode, 1.111, 777};
        EXPECT_EQ(s.mode, expected.mode) << c.text;
        EXPECT_NEAR(s.scale, expected.scale, 1e-12) << c.text;
        EXPECT_EQ(s.base, expected.base) << c.text;
    }
}

TEST(UiSizeSettings, MachineSettingsComeFromTheUiSection) {
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv file("VESH_SETTINGS_FILE", (dir / "settings.json").string());
    struct Case {
        const char* document;  // null: no file
        Settings expected;
    };
    const Case cases[] = {
        {nullptr, {kAutoMode, 1.0, 1340}},
        {R"({"ui": {"mode": "fixed", "scale": 1.25, "base": 1340}})", {kFixedMode, 1.25, 1340}},
        {R"({"ui": {"mode": "fixed"}})", {kAutoMode, 1.0, 1340}},
        {R"({"ui": 3})", {kAutoMode, 1.0, 1340}},
        {R"(not json)", {kAutoMode, 1.0, 1340}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "settings.json");
        if (c.document) dir.write("settings.json", c.document);
        const Settings s = machineUiSettings();
        EXPECT_EQ(s.mode, c.expected.mode) << (c.document ? c.document : "no file");
        EXPECT_DOUBLE_EQ(s.scale, c.expected.scale);
        EXPECT_EQ(s.base, c.expected.base);
    }
}
