/*
 * Checks how the tuner section of a JSON settings file is read and written. Reading takes the file
 * as an argument and falls back to 440 Hz and muted for anything absent or of the wrong type.
 * Writing finds its file through VESH_SETTINGS_FILE, so the tests set that variable before they
 * call it.
 */
#include "plugin/chain/tuner/tuner_settings.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using OlvarenVesh::readTunerSettings;
using OlvarenVesh::TunerSettings;
using OlvarenVesh::writeTunerSettings;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

TEST(TunerSettings, ReadTable) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        double reference;
        bool mute;
    };
    // Numbers out of range are clamped to 415 to 466, while wrong types give the default. A
    // numeric 0 therefore leaves mute at true. The trailing comment makes the whole text invalid
    // JSON, so its mute of false is not seen.
    const Case cases[] = {
        {"no file", nullptr, 440.0, true},
        {"high reference", R"({"tuner":{"reference_hz":500}})", 466.0, true},
        {"low reference", R"({"tuner":{"reference_hz":400.5}})", 415.0, true},
        {"in range", R"({"tuner":{"reference_hz":432,"mute":false}})", 432.0, false},
        {"string reference", R"({"tuner":{"reference_hz":"440"}})", 440.0, true},
        {"numeric mute", R"({"tuner":{"mute":0}})", 440.0, true},
        {"not json", R"({"tuner":)", 440.0, true},
        {"array", R"([{"tuner":{"reference_hz":450}}])", 440.0, true},
        {"tuner not an object", R"({"tuner":5})", 440.0, true},
        {"comment", "{\"tuner\":{\"mute\":false}} // x", 440.0, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir / "settings.json";
        if (c.text) dir.write("settings.json", c.text);
        const TunerSettings s = readTunerSettings(file);
        EXPECT_EQ(s.referenceHz, c.reference) << c.name;
        EXPECT_EQ(s.mute, c.mute) << c.name;
    }
    // An empty path reads as the defaults too.
    EXPECT_EQ(readTunerSettings({}).referenceHz, 440.0);
}

TEST(TunerSettings, WriteKeepsEverythingElse) {
    TempDir dir;
    const auto file = dir.write("settings.json",
                                R"({"ui":{"scale":1.5},"captures":[1,2],"update":{"x":true},"tuner":{"other":7,"mute":true}})");
    ScopedEnv env{"VESH_SETTINGS_FILE", file.string()};
    // 470 is clamped on the way out, so the file itself holds 466.
    ASSERT_TRUE(writeTunerSettings({.referenceHz = 470.0, .mute = false}));
    const auto doc = nlohmann::json::parse(vesh::test::readFile(file));
    EXPECT_EQ(doc["ui"]["scale"], 1.5);
    EXPECT_EQ(doc["captures"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(doc["update"]["x"], true);
    // The merge works inside the tuner section as well: keys it does not know survive.
    EXPECT_EQ(doc["tuner"]["other"], 7);
    // The value is stored as a float even when it is a whole number.
    EXPECT_TRUE(doc["tuner"]["reference_hz"].is_number_float());
    EXPECT_EQ(doc["tuner"]["reference_hz"], 466.0);
    EXPECT_EQ(doc["tuner"]["mute"], false);
    const auto back = readTunerSettings(file);
    EXPECT_EQ(back.referenceHz, 466.0);
    EXPECT_FALSE(back.mute);
}

TEST(TunerSettings, WriteRefusesATunerThatIsNotAnObject) {
    TempDir dir;
    const std::string text = R"({"tuner":5,"ui":{}})";
    const auto file = dir.write("settings.json", text);
    ScopedEnv env{"VESH_SETTINGS_FILE", file.string()};
    EXPECT_FALSE(writeTunerSettings({}));
    // The refusal leaves the file byte for byte as it was.
    EXPECT_EQ(vesh::test::readFile(file), text);

    // Neither the folder nor the file exists yet; the write has to create both.
    const auto fresh = dir / "fresh" / "settings.json";
    ScopedEnv other{"VESH_SETTINGS_FILE", fresh.string()};
    EXPECT_TRUE(writeTunerSettings({.referenceHz = 432.0, .mute = true}));
    EXPECT_EQ(readTunerSettings(fresh).referenceHz, 432.0);
}

}  // namespace
