/*
 * Pins down what inspecting a NAM capture's JSON text accepts, refuses and reports, without
 * playing audio. Most tests start from one valid document, let a table entry edit a fresh copy,
 * and pass the dumped text to the inspector. Refusals are compared by their message, acceptances
 * by the fields of the filled record. Entries that break several things at once fix the order of
 * the checks: amp-model metadata, input channels, output channels, then sample rate. The other
 * tests feed in raw text, captures listed in an index file, or bare configurations for the channel
 * counter.
 */
#include "engine/capture/nam_file_info.h"

#include <climits>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/sdk/nam/nam_test_data.h"

namespace {

using nlohmann::json;

// A capture that passes every check; the cases below break one thing each.
json validCapture() {
    // The second layer's input_size of 4 does not make this a multi-input model, because the first
    // layer's 1 decides. The rate of 48000 equals the value reported when none is stated, so a
    // test that must tell the two apart has to look at sampleRateKnown or state another rate.
    return json::parse(R"({
        "version": "0.5.4",
        "architecture": "WaveNet",
        "config": {"layers": [{"input_size": 1, "channels": 4}, {"input_size": 4}], "head_scale": 0.02},
        "weights": [0.5, -0.25, 1.0],
        "sample_rate": 48000,
        "metadata": {"loudness": -18.5, "name": "Plexi crunch", "gear_type": "amp"}
    })");
}

// Returns the error text and reports success through ok, which must not be null. dump() throws on
// strings that are not valid UTF-8, so broken bytes cannot be tested through this helper and go to
// the inspector as raw text instead.
std::string inspect(const json& doc, vesh::NamFileInfo* info, bool* ok) {
    std::string error;
    *ok = vesh::inspectNamFile(doc.dump(), info, &error);
    return error;
}

TEST(NamFileInfo, EveryArchitectureRowIsLinked) {
    const auto table = vesh::linkedNamArchitectures();
    // An assertion that stops the test, because the lookups below index the table by row constant
    // and would read past the end of a shorter one.
    ASSERT_EQ(table.size(), static_cast<size_t>(vesh::kNamArchitectureRows));
    for (const auto& row : table) EXPECT_NE(row.parser, nullptr) << row.name;
    // The row constants double as positions in the table, so reordering the rows without the
    // constants fails here.
    EXPECT_STREQ(table[vesh::kNamWaveNet].name, "WaveNet");
    EXPECT_STREQ(table[vesh::kNamSlimmableWaveNet].name, "SlimmableWaveNet");
}

TEST(NamFileInfo, InspectsEveryTestCapture) {
    const std::string dir = nam_test::testdataDir();
    // The captures are optional: without an index the test counts as skipped. Once the index
    // exists, a required key missing from it makes at() throw, and the test fails.
    if (!nam_test::fileExists(dir + "/index.json")) GTEST_SKIP() << "no NAM test data at " << dir;
    const json index = nam_test::readJson(dir + "/index.json");
    for (const auto& c : index.at("cases")) {
        const std::string model = c.at("model").get<std::string>();
        SCOPED_TRACE(model);
        const std::string text = nam_test::readText(dir + "/" + model);
        vesh::NamFileInfo info;
        std::string error;
        // A refused capture ends the whole test, so the captures listed after it are not looked at
        // in that run.
        ASSERT_TRUE(vesh::inspectNamFile(text, &info, &error)) << error;
        EXPECT_EQ(info.architecture, c.at("architecture").get<std::string>());
        EXPECT_EQ(info.version, c.at("version").get<std::string>());
        // The index has to carry sample_rate for each capture. Any value that is not a number,
        // such as null, stands for a file that states no rate, which is then reported as 48000
        // with sampleRateKnown false.
        const bool rateStated = c.at("sample_rate").is_number();
        EXPECT_EQ(info.sampleRateKnown, rateStated);
        EXPECT_DOUBLE_EQ(info.sampleRate, rateStated ? c.at("sample_rate").get<double>() : 48000.0);
        // Unlike the rate, loudness is marked as missing by leaving its key out of the index.
        EXPECT_EQ(info.hasLoudness, c.contains("loudness"));
        if (c.contains("loudness")) {
            EXPECT_DOUBLE_EQ(info.loudness, c.at("loudness").get<double>());
        }
        EXPECT_EQ(info.slimmable, c.contains("slimmable_sizes"));
        // Both conditions are needed: a Linear model without a stated rate has nothing to adapt
        // from, and other architectures stay bound to their rate.
        EXPECT_EQ(info.arbitraryRate, info.architecture == "Linear" && rateStated);
        // Counts the weights by parsing the text again here, so the expected number does not come
        // from the inspector or from the index.
        EXPECT_EQ(info.weightCount, json::parse(text).at("weights").size());
    }
}

TEST(NamFileInfo, RefusesWhatIsNotAPlayableCapture) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::string message;
        // Set where only the start of the message is fixed; the detail that follows it is then
        // free to change.
        bool prefixOnly = false;
    };
    // The bounds work by minor version: 0.4.9 and 0.8.0 are refused, while the 0.7.3 in
    // ReadsRateMetadataAndFlags passes although it is above the 0.7.0 named here.
    const std::string versionRange = " (this build reads 0.5.0 to 0.7.0)";
    // The in_channels value 4294967297 is 2^32 + 1. Cut down to 32 bits it would become 1 and pass
    // as a mono input, so it must still be seen as more than one. The refused rates 500 and
    // 1000000.5 lie outside a range whose ends, 1000 and 1000000, are accepted further down.
    const Case cases[] = {
        {"array document", [](json& d) { d = json::array({1, 2}); }, "not a .nam file (no JSON object)"},
        {"no architecture", [](json& d) { d.erase("architecture"); }, "not a .nam file (no \"architecture\")"},
        {"architecture not text", [](json& d) { d["architecture"] = 7; }, "not a .nam file (no \"architecture\")"},
        {"no version", [](json& d) { d.erase("version"); }, "not a .nam file (no \"version\")"},
        {"empty version", [](json& d) { d["version"] = ""; }, "not a .nam file (no \"version\")"},
        {"too old", [](json& d) { d["version"] = "0.4.9"; }, "unsupported NAM file version 0.4.9" + versionRange},
        {"newer minor", [](json& d) { d["version"] = "0.8.0"; }, "unsupported NAM file version 0.8.0" + versionRange},
        {"version not a version", [](json& d) { d["version"] = "1.x"; }, "unreadable NAM file version: ", true},
        {"version a number", [](json& d) { d["version"] = 5; }, "unreadable NAM file version: ", true},
        {"amp model", [](json& d) { d["metadata"]["vesh"] = {{"channel", "clean"}}; },
         "a OlvarenVesh amp model (metadata.vesh): it loads as an amp, not as a capture"},
        // Checked before the network's shape and rate, so it wins over them.
        {"amp model, null vesh, also multi-input and implausible",
         [](json& d) {
             // A null value still marks an amp model, so the presence of the key decides and not
             // its content.
             d["metadata"]["vesh"] = nullptr;
             d["config"]["in_channels"] = 3;
             d["sample_rate"] = 10;
         },
         "a OlvarenVesh amp model (metadata.vesh): it loads as an amp, not as a capture"},
        {"first layer takes two inputs", [](json& d) { d["config"]["layers"][0]["input_size"] = 2; },
         "a multi-input model without OlvarenVesh metadata: not a capture this plugin can play"},
        {"in_channels that would wrap to 1", [](json& d) { d["config"]["in_channels"] = 4294967297LL; },
         "a multi-input model without OlvarenVesh metadata: not a capture this plugin can play"},
        {"multi-input before outputs",
         [](json& d) {
             // Either edit alone would be refused. Getting the multi-input message shows that
             // inputs are judged before outputs.
             d["config"]["in_channels"] = 2;
             d["config"]["out_channels"] = 2;
         },
         "a multi-input model without OlvarenVesh metadata: not a capture this plugin can play"},
        {"two outputs", [](json& d) { d["config"]["out_channels"] = 2; }, "a model with 2 outputs: captures are mono"},
        {"negative outputs", [](json& d) { d["config"]["out_channels"] = -1; },
         "a model with -1 outputs: captures are mono"},
        {"outputs before rate",
         [](json& d) {
             // Zero outputs is refused like two or minus one. The rate of 500 would fail on its
             // own too, so the outputs message shows which check runs first.
             d["config"]["out_channels"] = 0;
             d["sample_rate"] = 500;
         },
         "a model with 0 outputs: captures are mono"},
        {"rate too low", [](json& d) { d["sample_rate"] = 500; }, "implausible sample rate 500.000000 Hz"},
        {"rate too high", [](json& d) { d["sample_rate"] = 1000000.5; }, "implausible sample rate 1000000.500000 Hz"},
        {"date year not a number", [](json& d) { d["metadata"]["date"] = {{"year", "2023"}}; },
         "unreadable metadata date: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits its own document, so one case's damage cannot reach the next.
        json doc = validCapture();
        c.edit(doc);
        vesh::NamFileInfo info;
        bool ok = true;
        const std::string error = inspect(doc, &info, &ok);
        EXPECT_FALSE(ok);
        if (c.prefixOnly) {
            // rfind with start position 0 can match only at the very beginning, which makes this a
            // prefix test. The full text is printed when it fails.
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
    }
}

TEST(NamFileInfo, RefusesTextThatIsNotStrictJson) {
    // Covers empty input, an unclosed object, text after the document, a comment, a trailing comma
    // and a byte that is not valid UTF-8. Each must fail in the parser, before any check of the
    // content.
    for (const std::string text : {"", "{", "{} trailing", "/* note */ {}", "{\"a\": 1,}", "\xff"}) {
        SCOPED_TRACE(text);
        vesh::NamFileInfo info;
        info.name = "kept";
        std::string error;
        EXPECT_FALSE(vesh::inspectNamFile(text, &info, &error));
        EXPECT_EQ(error.rfind("not a .nam file (JSON error: ", 0), 0u) << error;
        // The parser's own message sits between the prefix and this bracket, and its wording is
        // not pinned.
        EXPECT_EQ(error.back(), ')');
        EXPECT_EQ(info.name, "kept");  // a parse error leaves the record alone
    }
}

// The counterpart to the parse error, which leaves the record alone: once the text parses, the
// record is reset and then filled step by step, so a caller sees a partly filled record after a
// refusal.
TEST(NamFileInfo, FailedCheckKeepsWhatWasReadBeforeIt) {
    json doc = validCapture();
    // The outputs check suits this test because it runs after architecture and version are read
    // but before the metadata. The valid capture does hold a name and a loudness, so their absence
    // below shows that reading stopped.
    doc["config"]["out_channels"] = 2;
    vesh::NamFileInfo info;
    info.name = "stale";
    bool ok = true;
    inspect(doc, &info, &ok);
    ASSERT_FALSE(ok);
    EXPECT_EQ(info.architecture, "WaveNet");
    EXPECT_EQ(info.version, "0.5.4");
    EXPECT_EQ(info.name, "");  // reset when the checks began, never reached the metadata
    EXPECT_FALSE(info.hasLoudness);
}

// Null is allowed for both the record and the error text on each of the three ways out: success, a
// failed check and a parse error.
TEST(NamFileInfo, WorksWithoutOutParameters) {
    json doc = validCapture();
    EXPECT_TRUE(vesh::inspectNamFile(doc.dump(), nullptr, nullptr));
    doc["sample_rate"] = 1;
    EXPECT_FALSE(vesh::inspectNamFile(doc.dump(), nullptr, nullptr));
    EXPECT_FALSE(vesh::inspectNamFile("nope", nullptr, nullptr));
}

// Covers accepted documents, including odd values that are ignored or corrected instead of
// refused. Some cases matter mainly because the capture is accepted at all, and their check reads
// only a field that was never in doubt.
TEST(NamFileInfo, ReadsRateMetadataAndFlags) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::function<void(const vesh::NamFileInfo&)> check;
    };
    // The date cases show how parts are limited. Month 13 becomes 12 and day 0 becomes 1, giving
    // 2023-12-01. The day is capped at 31 whatever the month, so day 45 in February gives 02-31.
    // Year 987 is padded to 0987. A year of 1e300 saturates at INT_MAX, and a month of -1e300 ends
    // up as 01.
    const Case cases[] = {
        {"stated rate", [](json& d) { d["sample_rate"] = 44100.0; },
         [](const vesh::NamFileInfo& i) {
             EXPECT_DOUBLE_EQ(i.sampleRate, 44100.0);
             EXPECT_TRUE(i.sampleRateKnown);
             EXPECT_FALSE(i.arbitraryRate);
         }},
        {"edges of the plausible range pass",
         [](json& d) { d["sample_rate"] = 1000; },
         [](const vesh::NamFileInfo& i) { EXPECT_DOUBLE_EQ(i.sampleRate, 1000.0); }},
        {"upper edge", [](json& d) { d["sample_rate"] = 1000000; },
         [](const vesh::NamFileInfo& i) { EXPECT_DOUBLE_EQ(i.sampleRate, 1000000.0); }},
        {"zero rate", [](json& d) { d["sample_rate"] = 0; },
         [](const vesh::NamFileInfo& i) {
             // Zero counts as no rate stated and falls back to 48000, while 500 is refused as
             // implausible. A negative rate or one given as text is treated like zero.
             EXPECT_DOUBLE_EQ(i.sampleRate, 48000.0);
             EXPECT_FALSE(i.sampleRateKnown);
         }},
        {"negative rate", [](json& d) { d["sample_rate"] = -44100; },
         [](const vesh::NamFileInfo& i) {
             EXPECT_DOUBLE_EQ(i.sampleRate, 48000.0);
             EXPECT_FALSE(i.sampleRateKnown);
         }},
        {"rate as text", [](json& d) { d["sample_rate"] = "44100"; },
         [](const vesh::NamFileInfo& i) { EXPECT_FALSE(i.sampleRateKnown); }},
        {"no rate", [](json& d) { d.erase("sample_rate"); },
         [](const vesh::NamFileInfo& i) {
             EXPECT_DOUBLE_EQ(i.sampleRate, 48000.0);
             EXPECT_FALSE(i.sampleRateKnown);
         }},
        {"newer patch of the latest minor", [](json& d) { d["version"] = "0.7.3"; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.version, "0.7.3"); }},
        {"Linear with a rate adapts to any rate",
         [](json& d) {
             // Only Linear gets this flag; the stated-rate case above uses the same 44100 with
             // WaveNet and expects false.
             d["architecture"] = "Linear";
             d["sample_rate"] = 44100;
         },
         [](const vesh::NamFileInfo& i) { EXPECT_TRUE(i.arbitraryRate); }},
        {"Linear without a rate does not",
         [](json& d) {
             d["architecture"] = "Linear";
             d.erase("sample_rate");
         },
         [](const vesh::NamFileInfo& i) { EXPECT_FALSE(i.arbitraryRate); }},
        {"in_channels 1 wins over the layers",
         [](json& d) {
             // Two inputs in the first layer would have the capture refused, but an integer
             // in_channels is consulted first, and its 1 settles the question.
             d["config"]["layers"][0]["input_size"] = 2;
             d["config"]["in_channels"] = 1;
         },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.architecture, "WaveNet"); }},
        {"floating out_channels is ignored", [](json& d) { d["config"]["out_channels"] = 2.0; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.weightCount, 3u); }},
        {"vesh outside an object metadata is no amp model", [](json& d) { d["metadata"] = json::array({"vesh"}); },
         [](const vesh::NamFileInfo& i) {
             // The whole metadata is an array here, so no field can be read from it and each keeps
             // its default, yet the capture is still accepted.
             EXPECT_FALSE(i.hasLoudness);
             EXPECT_EQ(i.name, "");
         }},
        {"metadata numbers and texts",
         [](json& d) {
             // Replaces the metadata as a whole, so nothing from the valid capture remains. The
             // integer 12 must be read as a level, while the text "loud" and the number 42 have
             // the wrong type for their fields and must be skipped without refusing the file.
             d["metadata"] = {{"loudness", -20.25},        {"input_level_dbu", 12},
                              {"output_level_dbu", "loud"}, {"name", "Lead"},
                              {"modeled_by", 42},           {"gear_make", "Maker"},
                              {"gear_model", "M1"},         {"gear_type", "pedal"},
                              {"tone_type", "hi_gain"}};
         },
         [](const vesh::NamFileInfo& i) {
             EXPECT_TRUE(i.hasLoudness);
             EXPECT_DOUBLE_EQ(i.loudness, -20.25);
             EXPECT_TRUE(i.hasInputLevel);
             EXPECT_DOUBLE_EQ(i.inputLevelDbu, 12.0);
             // A value of the wrong type looks exactly like a missing one: the flag stays false
             // and the number stays 0.
             EXPECT_FALSE(i.hasOutputLevel);
             EXPECT_DOUBLE_EQ(i.outputLevelDbu, 0.0);
             EXPECT_EQ(i.name, "Lead");
             EXPECT_EQ(i.modeledBy, "");
             EXPECT_EQ(i.gearMake, "Maker");
             EXPECT_EQ(i.gearModel, "M1");
             EXPECT_EQ(i.gearType, "pedal");
             EXPECT_EQ(i.toneType, "hi_gain");
         }},
        {"date clamped", [](json& d) { d["metadata"]["date"] = {{"year", 2023}, {"month", 13}, {"day", 0}}; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.date, "2023-12-01"); }},
        {"date padded, day capped", [](json& d) { d["metadata"]["date"] = {{"year", 987}, {"month", 2}, {"day", 45}}; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.date, "0987-02-31"); }},
        {"date without month and day", [](json& d) { d["metadata"]["date"] = {{"year", 2020}}; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.date, "2020-01-01"); }},
        {"year 0 gives no date", [](json& d) { d["metadata"]["date"] = {{"year", 0}, {"month", 5}, {"day", 5}}; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.date, ""); }},
        {"date not an object", [](json& d) { d["metadata"]["date"] = "2023-01-01"; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.date, ""); }},
        {"huge year saturates", [](json& d) { d["metadata"]["date"] = {{"year", 1e300}, {"month", -1e300}}; },
         [](const vesh::NamFileInfo& i) { EXPECT_EQ(i.date, std::to_string(INT_MAX) + "-01-01"); }},
        {"container is slimmable", [](json& d) { d["architecture"] = "SlimmableContainer"; },
         [](const vesh::NamFileInfo& i) { EXPECT_TRUE(i.slimmable); }},
        {"plain WaveNet is not", [](json&) {}, [](const vesh::NamFileInfo& i) { EXPECT_FALSE(i.slimmable); }},
        {"slimmable in a layer", [](json& d) { d["config"]["layers"][1]["slimmable"] = {{"method", "x"}}; },
         [](const vesh::NamFileInfo& i) { EXPECT_TRUE(i.slimmable); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = validCapture();
        c.edit(doc);
        vesh::NamFileInfo info;
        bool ok = false;
        const std::string error = inspect(doc, &info, &ok);
        // Stops before the field checks, since a refused capture leaves a partly filled record
        // that would only add misleading failures.
        ASSERT_TRUE(ok) << error;
        c.check(info);
    }
}

TEST(NamFileInfo, SlimmableSearchStopsEightLevelsDown) {
    // levels nested objects below the configuration, the innermost holding "slimmable".
    auto nested = [](int levels) {
        json inner = {{"slimmable", true}};
        // Each turn wraps the object once more. With levels = 7 the value of "deep" is level 1 and
        // the object holding "slimmable" is level 8, the last one searched. With levels = 8 it is
        // level 9 and is missed.
        for (int i = 0; i < levels; ++i) inner = json{{"n", inner}};
        json doc = validCapture();
        doc["config"]["deep"] = inner;  // the object holding "deep" is level 0
        return doc;
    };
    // Arrays count as a level too.
    json viaArrays = validCapture();
    // The outer array is level 1, the inner one 2 and the object 3, well within the limit. The
    // value 1 instead of true shows that the search does not insist on a boolean.
    viaArrays["config"]["a"] = json::array({json::array({json{{"slimmable", 1}}})});
    const struct {
        json doc;
        bool slimmable;
    } cases[] = {{nested(7), true}, {nested(8), false}, {viaArrays, true}};
    for (const auto& c : cases) {
        vesh::NamFileInfo info;
        bool ok = false;
        inspect(c.doc, &info, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(info.slimmable, c.slimmable) << c.doc["config"].dump();
    }
}

// The order of precedence is an integer in_channels, then the first layer's input_size, then the
// configuration's own input_size, then 1. Only the first entry of a layers array is consulted, so
// [3, {"input_size": 2}] falls through to the 4 beside it. A floating 3.0 is ignored, and integers
// beyond the range of int saturate instead of wrapping.
TEST(NamFileInfo, CountsInputChannels) {
    const struct {
        // Kept as JSON text so that null and a bare array can be listed too; both must count as
        // one input and not throw.
        const char* config;
        int inputs;
    } cases[] = {
        {"null", 1},
        {"[2]", 1},
        {"{}", 1},
        {R"({"in_channels": 3})", 3},
        {R"({"in_channels": 3.0})", 1},
        {R"({"in_channels": 1, "layers": [{"input_size": 2}]})", 1},
        {R"({"layers": [{"input_size": 2}], "input_size": 5})", 2},
        {R"({"layers": [{"channels": 2}], "input_size": 5})", 5},
        {R"({"layers": [3, {"input_size": 2}], "input_size": 4})", 4},
        {R"({"layers": [], "input_size": 4})", 4},
        {R"({"layers": {"input_size": 2}})", 1},
        {R"({"in_channels": 99999999999})", INT_MAX},
        {R"({"in_channels": -99999999999})", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(vesh::namInputChannels(json::parse(c.config)), c.inputs) << c.config;
}

}  // namespace
