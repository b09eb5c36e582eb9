// The tuner, capture-level, preset and MIDI page functions over a real
// controller whose settings file lives in the test's folder.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/core/settings_store.h"
#include "plugin/editor/tuner_capture_functions.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

using nlohmann::json;

namespace {

// Calls the tuner, capture-level, preset and MIDI functions directly on a controller, passing the
// argument arrays a page would send. The tuner opens through a feed found by a registered key, and
// pitch naming is checked apart from it on hand-made readings. Settings tests run their rows in
// sequence on one controller, so each row starts from the values the last one left. Several checks
// read a value back to show that the corrected value was stored and not just returned.
class TunerPage : public vesh::test::ControllerWithCatalogue {
protected:
    void SetUp() override { start(false); }
};

TEST_F(TunerPage, OpenReadsOnlyABooleanAndNeedsAFeed) {
    // No processor: no feed, so opening fails and closing always works.
    EXPECT_EQ(OlvarenVesh::uiTunerOpen(*controller, json::array()),
              json({{"ok", false}, {"available", false}, {"open", false}}));
    EXPECT_EQ(OlvarenVesh::uiTunerOpen(*controller, json::array({false})),
              json({{"ok", true}, {"available", false}, {"open", false}}));

    auto feed = std::make_shared<OlvarenVesh::TunerFeed>();
    const OlvarenVesh::TunerFeedKey key = OlvarenVesh::registerTunerFeed(feed);
    // The controller finds the feed by this key, not by a pointer, so opening can succeed only
    // after both the registration and this assignment.
    controller->tuner().tunerFeedId = static_cast<Steinberg::int64>(key);
    struct Case {
        json args;
        bool open;
    };
    // Only a boolean false closes the tuner; 0, text and a missing argument open it. The false
    // rows follow open ones, so the listening flag has to be switched back.
    const Case cases[] = {
        {json::array(), true},       {json::array({0}), true},  {json::array({false}), false},
        {json::array({"no"}), true}, {json::array({true}), true}, {json::array({false}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OlvarenVesh::uiTunerOpen(*controller, c.args),
                  json({{"ok", true}, {"available", true}, {"open", c.open}}))
            << c.args.dump();
        EXPECT_EQ(feed->listening.load(), c.open);
    }
    // Takes the feed out of the registry, which outlives this test.
    OlvarenVesh::unregisterTunerFeed(key);
}

TEST_F(TunerPage, ReadingBeforeAnyAnalysis) {
    const json answer = OlvarenVesh::uiGetTuner(*controller);
    EXPECT_EQ(answer["valid"], false);
    EXPECT_EQ(answer["level"], -200.0);
    EXPECT_EQ(answer["open"], false);
    // Without a valid reading these keys are left out altogether, not sent as null.
    for (const char* key : {"note", "octave", "cents"}) EXPECT_FALSE(answer.contains(key)) << key;
}

TEST(TunerReadingJson, NamesTheNoteAgainstTheReference) {
    struct Case {
        double hz;
        double reference;
        const char* note;
        int octave;
        double cents;
        double tolerance;
    };
    // 27.5 Hz is 440 / 16, four octaves below A4, hence A0. The rows with a 0.05 tolerance use
    // frequencies rounded to two decimals, which puts them a few hundredths of a cent off. The
    // third row is about 447.69 Hz; the 442 Hz reference itself lies 7.85 cents above 440, which
    // leaves about 22.15.
    const Case cases[] = {
        {440.0, 440.0, "A", 4, 0.0, 1e-9},
        {261.63, 440.0, "C", 4, 0.0, 0.05},
        {440.0 * std::pow(2.0, 30.0 / 1200.0), 442.0, "A", 4, 30.0 - 1200.0 * std::log2(442.0 / 440.0), 1e-6},
        {27.5, 440.0, "A", 0, 0.0, 1e-9},
        {466.16, 440.0, "A#", 4, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        OlvarenVesh::TunerReading reading;
        reading.valid = true;
        reading.frequency = c.hz;
        reading.level = -12.0;
        const json answer = OlvarenVesh::tunerReadingJson(reading, c.reference, true);
        EXPECT_EQ(answer["note"], c.note) << c.hz;
        EXPECT_EQ(answer["octave"], c.octave) << c.hz;
        EXPECT_NEAR(answer["cents"].get<double>(), c.cents, c.tolerance) << c.hz;
        EXPECT_EQ(answer["hz"], c.hz);
        EXPECT_EQ(answer["open"], true);
    }
    // A4 30 cents sharp against 442 Hz is about 22 cents sharp.
    OlvarenVesh::TunerReading sharp;
    sharp.valid = true;
    sharp.frequency = 440.0 * std::pow(2.0, 30.0 / 1200.0);
    EXPECT_NEAR(OlvarenVesh::tunerReadingJson(sharp, 442.0, false)["cents"].get<double>(), 22.1, 0.1);
}

TEST_F(TunerPage, TunerSettingsKeepWhatIsMissingAndClamp) {
    EXPECT_EQ(OlvarenVesh::uiGetTunerSettings(*controller),
              json({{"reference", 440.0}, {"mute", true}, {"min", 415.0}, {"max", 466.0}}));
    struct Case {
        json args;
        double reference;
        bool mute;
    };
    // The range is 415 to 466, so 500 and 1e300 both end at 466 and 300.5 at 415. Each argument
    // stands alone: "x" keeps the reference while the false beside it still changes the mute.
    const Case cases[] = {
        {json::array({500}), 466.0, true},
        {json::array({"x", false}), 466.0, false},
        {json::array({300.5, "y"}), 415.0, false},
        {json::array({442}), 442.0, false},
        {json::array(), 442.0, false},
        {json::array({1e300, true}), 466.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OlvarenVesh::uiSetTunerSettings(*controller, c.args),
                  json({{"reference", c.reference}, {"mute", c.mute}}))
            << c.args.dump();
        // Reads the setting again, as an answer could be clamped while the raw number was stored.
        EXPECT_EQ(OlvarenVesh::uiGetTunerSettings(*controller)["reference"], c.reference) << "stored";
    }
}

TEST_F(TunerPage, CaptureLevelsKeepWhatIsMissingAndClamp) {
    struct Case {
        json args;
        double input;
        double output;
    };
    // The order of the rows matters: "a" keeps the 18 set just before. Levels are held within -20
    // to 40, and a payload that is not an array changes nothing, just like an empty one.
    const Case cases[] = {
        {json::array({18}), 18.0, 12.2},
        {json::array({"a", 3.5}), 18.0, 3.5},
        {json::array({-30, 50}), -20.0, 40.0},
        {json::array(), -20.0, 40.0},
        {json("not an array"), -20.0, 40.0},
    };
    for (const Case& c : cases) {
        const json answer = OlvarenVesh::uiSetCaptureSettings(*controller, c.args);
        EXPECT_EQ(answer["ok"], true) << c.args.dump();
        EXPECT_EQ(answer["inputDbu"], c.input) << c.args.dump();
        EXPECT_EQ(answer["outputDbu"], c.output) << c.args.dump();
        // The default is reported as 12.2 whatever levels are stored.
        EXPECT_EQ(answer["default"], 12.2);
        // Looks in the settings store itself, which must hold the clamped value under this key.
        EXPECT_EQ(OlvarenVesh::readSettings()["captures"]["input_dbu"], c.input);
    }
}

TEST_F(TunerPage, CaptureLevelsReportAFailedWrite) {
    // A settings path below a plain file cannot be written.
    dir.write("plain", "x");
    // Set after the fixture has started, so the controller came up with a usable path and the
    // write is what fails.
    vesh::test::ScopedEnv blocked{"VESH_SETTINGS_FILE", (dir / "plain" / "settings.json").string()};
    const json answer = OlvarenVesh::uiSetCaptureSettings(*controller, json::array({1, 2}));
    EXPECT_EQ(answer["ok"], false);
    // The answer carries the default level and not the requested 1, so the page does not show a
    // value that was never saved.
    EXPECT_EQ(answer["inputDbu"], 12.2);
}

}  // namespace

namespace {

// The real dispatchers answer through the page functions unchanged.
TEST_F(TunerPage, PresetAndMidiAnswersPassThrough) {
    // A number is no function name and is read as an empty one, which the controller answers with
    // its own error.
    const json midi = OlvarenVesh::uiVeshMidi(*controller, json::array({5}));
    EXPECT_EQ(midi, controller->midiCall("", json::array()));
    EXPECT_EQ(midi["ok"], false);
    EXPECT_EQ(midi["error"], "unknown MIDI function ''");
    // Text in place of the argument array is handed on as an empty array.
    const json preset = OlvarenVesh::uiPresetCall(*controller, "state", json("x"));
    EXPECT_EQ(preset, controller->presetCall("state", json::array()));
}

}  // namespace
