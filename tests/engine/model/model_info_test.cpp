/*
 * Pins how a NAM model document turns into a vesh::ModelInfo and what is reported when it is
 * refused. The parse tests take the valid JSON document built by validDoc, change it in place and
 * pass it to parseModelInfo, then compare the error text or the filled record. The later tests put
 * files into a temporary directory and go through readModelFile, which adds open, size and JSON
 * syntax failures to the same content checks. The parse tests compare messages in full, so a
 * reworded message or a reordered check shows up here.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/model/model_file.h"
#include "sdk/nam/version.h"
#include "tests/support/temp_dir.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace {

// The size limit (256 MiB), pinned here rather than read from the code.
constexpr std::size_t k256MiB = 268435456;

using nlohmann::json;

// Builds the document the tests start from, with knobs named k0, k1 and so on. With 2 knobs the
// model input must have 1 + 2 = 3 rows. That width comes from input_size of the first layer, not
// from in_channels: setting input_size alone to 2 is refused with "2 rows", although in_channels
// would win if it were present.
json validDoc(int knobCount = 2) {
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = "clean";
    // This topology ends up as size "eco" in the document, which FillsRecordWithDefaults expects.
    recipe.topology = vesh::ampmodel::Topology::Small;
    for (int i = 0; i < knobCount; ++i) recipe.knobs.push_back("k" + std::to_string(i));
    return vesh::ampmodel::makeModelDocument(recipe);
}

// Returns a reference into doc, so assignments through it change the document itself. The
// non-const operator[] creates a missing member but throws on an array or a text, so metadata must
// still be an object when this is called.
json& vesh(json& doc) { return doc["metadata"]["vesh"]; }

// Gives entries that hold nothing but a name, leaving the other knob fields to the parser's
// defaults. Starting from json::array() keeps the result an array when count is 0, where a default
// json would be null.
json knobs(int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back({{"name", "k" + std::to_string(i)}});
    return list;
}

// Sets the knob list and the input rows to match, so only the knobs decide.
void setKnobs(json& doc, json list) {
    // The size has to be read before the list is moved from on the next line. 16 knobs give 17
    // rows; without this match the row count check would refuse the document for a reason other
    // than the knobs.
    const int rows = 1 + static_cast<int>(list.size());
    vesh(doc)["knobs"] = std::move(list);
    doc["config"]["in_channels"] = rows;
}

// Clears the record first, so values found in it afterwards come from this call. The path is set
// before parsing because parseModelInfo takes the prefix of its messages from it; the default path
// yields "amp.eco.nam: ".
bool parse(const json& doc, vesh::ModelInfo* info, std::string* error, const char* path = "/models/amp.eco.nam") {
    *info = vesh::ModelInfo{};
    // Must follow the reset above, which would otherwise wipe the path and turn the prefix into
    // "model: ".
    info->path = path;
    return vesh::parseModelInfo(doc, info, error);
}

// Runs one document per table row and expects a refusal with exactly the given message. Most rows
// hold a single fault. The rows with two faults fix the order of the checks, since the message
// tells which fault was met first. The "malformed model" rows contain the exception text of
// nlohmann::json, so they depend on the library's wording as well.
TEST(ParseModelInfo, RefusesEachFaultWithItsMessageInCheckOrder) {
    struct Case {
        const char* what;
        // Edits the document in place and may replace it altogether, as the first row does with an
        // array.
        std::function<void(json&)> mutate;
        std::string message;  // behind "amp.eco.nam: "
    };
    // The rows follow the order of the checks: version, architecture, config, weights, sample
    // rate, then metadata.vesh and its fields, and the layers and input rows at the end. Put a new
    // row next to its check, and add a row with two faults when its place in the order matters.
    const Case cases[] = {
        {"array document", [](json& d) { d = json::array(); }, "not a JSON object"},
        {"no version", [](json& d) { d.erase("version"); }, "missing NAM 'version'"},
        {"numeric version", [](json& d) { d["version"] = 5; }, "missing NAM 'version'"},
        {"version before architecture",
         [](json& d) {
             // Both members are wrong here, and the version has to be the one reported.
             d.erase("version");
             d["architecture"] = "LSTM";
         },
         "missing NAM 'version'"},
        {"other architecture", [](json& d) { d["architecture"] = "LSTM"; },
         "architecture must be \"WaveNet\" (got \"LSTM\")"},
        {"no architecture", [](json& d) { d.erase("architecture"); }, "architecture must be \"WaveNet\" (got \"?\")"},
        {"numeric architecture", [](json& d) { d["architecture"] = 1; },
         "malformed model: [json.exception.type_error.302] type must be string, but is number"},
        {"no config", [](json& d) { d.erase("config"); }, "missing 'config'"},
        {"config array", [](json& d) { d["config"] = json::array(); }, "missing 'config'"},
        {"no weights", [](json& d) { d.erase("weights"); }, "missing 'weights'"},
        {"config before weights",
         [](json& d) {
             // With both members gone, config is named, so it is looked up before weights.
             d.erase("weights");
             d.erase("config");
         },
         "missing 'config'"},
        {"text weight", [](json& d) { d["weights"][3] = "x"; },
         "malformed model: [json.exception.type_error.302] type must be number, but is string"},
        {"no sample rate", [](json& d) { d.erase("sample_rate"); },
         "missing 'sample_rate' (OlvarenVesh models must declare 48000)"},
        {"text sample rate", [](json& d) { d["sample_rate"] = "48000"; },
         "missing 'sample_rate' (OlvarenVesh models must declare 48000)"},
        {"rate 0.1 Hz low", [](json& d) { d["sample_rate"] = 47999.9; },
         "sample_rate 47999.900000 not supported (models run at 48000 Hz)"},
        {"capture at 44.1 kHz without metadata",
         [](json& d) {
             // A plain capture at another rate also lacks the metadata. Reporting the rate first
             // tells the user about 44100 Hz instead of the missing metadata.vesh.
             d["sample_rate"] = 44100;
             d.erase("metadata");
         },
         "sample_rate 44100.000000 not supported (models run at 48000 Hz)"},
        {"no metadata", [](json& d) { d.erase("metadata"); }, "metadata.vesh missing: not a OlvarenVesh model"},
        {"metadata text", [](json& d) { d["metadata"] = "x"; }, "metadata.vesh missing: not a OlvarenVesh model"},
        {"no vesh member", [](json& d) { d["metadata"].erase("vesh"); },
         "metadata.vesh missing: not a OlvarenVesh model"},
        {"vesh array", [](json& d) { d["metadata"]["vesh"] = json::array(); },
         "metadata.vesh missing: not a OlvarenVesh model"},
        {"other schema", [](json& d) { vesh(d)["schema"] = "vesh.model/2"; },
         "metadata.vesh.schema must be \"vesh.model/1\" (got \"vesh.model/2\")"},
        {"no schema", [](json& d) { vesh(d).erase("schema"); },
         "metadata.vesh.schema must be \"vesh.model/1\" (got \"\")"},
        {"knob encoder", [](json& d) { vesh(d)["knob_encoder"] = json::object(); },
         "metadata.vesh.knob_encoder (B2 knob encoder) is not supported by this engine"},
        {"knob encoder false", [](json& d) { vesh(d)["knob_encoder"] = false; },
         "metadata.vesh.knob_encoder (B2 knob encoder) is not supported by this engine"},
        {"no channel id", [](json& d) { vesh(d).erase("channel_id"); }, "metadata.vesh.channel_id missing"},
        {"empty channel id", [](json& d) { vesh(d)["channel_id"] = ""; }, "metadata.vesh.channel_id missing"},
        {"numeric channel id", [](json& d) { vesh(d)["channel_id"] = 7; },
         "malformed model: [json.exception.type_error.302] type must be string, but is number"},
        {"other size", [](json& d) { vesh(d)["size"] = "medium"; }, "metadata.vesh.size must be \"eco\" or \"hq\""},
        {"no size", [](json& d) { vesh(d).erase("size"); }, "metadata.vesh.size must be \"eco\" or \"hq\""},
        {"gain 60.5 dB", [](json& d) { vesh(d)["input_gain_db"] = 60.5; }, "metadata.vesh.input_gain_db out of range"},
        {"gain -60.5 dB", [](json& d) { vesh(d)["input_gain_db"] = -60.5; },
         "metadata.vesh.input_gain_db out of range"},
        {"gain beyond float", [](json& d) { vesh(d)["input_gain_db"] = 1e39; },
         "metadata.vesh.input_gain_db out of range"},
        {"no knobs", [](json& d) { vesh(d).erase("knobs"); }, "metadata.vesh.knobs missing"},
        {"knobs object", [](json& d) { vesh(d)["knobs"] = json::object(); }, "metadata.vesh.knobs missing"},
        {"knob without name", [](json& d) { vesh(d)["knobs"][1].erase("name"); }, "knob without a name"},
        {"knob with empty name", [](json& d) { vesh(d)["knobs"][0]["name"] = ""; }, "knob without a name"},
        {"knob not an object", [](json& d) { vesh(d)["knobs"][0] = 3; },
         "malformed model: [json.exception.type_error.306] cannot use value() with number"},
        {"duplicate knob", [](json& d) { vesh(d)["knobs"][1]["name"] = "k0"; }, "duplicate knob name \"k0\""},
        {"default above 1", [](json& d) { vesh(d)["knobs"][1]["default"] = 1.5; },
         "knob \"k1\" default must be normalized 0..1"},
        {"default below 0", [](json& d) { vesh(d)["knobs"][0]["default"] = -0.1; },
         "knob \"k0\" default must be normalized 0..1"},
        {"three-element train range", [](json& d) { vesh(d)["knobs"][0]["train_range"] = {0.1, 0.5, 0.9}; },
         "knob \"k0\" train_range must be [lo, hi]"},
        {"text in train range", [](json& d) { vesh(d)["knobs"][0]["train_range"] = {"0", 1}; },
         "knob \"k0\" train_range must be [lo, hi]"},
        {"train range object", [](json& d) { vesh(d)["knobs"][0]["train_range"] = json::object(); },
         "knob \"k0\" train_range must be [lo, hi]"},
        {"empty train range", [](json& d) { vesh(d)["knobs"][0]["train_range"] = {0.5, 0.5}; },
         "knob \"k0\" train_range must satisfy 0 <= lo < hi <= 1"},
        {"train range past 1", [](json& d) { vesh(d)["knobs"][0]["train_range"] = {0.2, 1.2}; },
         "knob \"k0\" train_range must satisfy 0 <= lo < hi <= 1"},
        {"negative train range", [](json& d) { vesh(d)["knobs"][0]["train_range"] = {-0.1, 0.5}; },
         "knob \"k0\" train_range must satisfy 0 <= lo < hi <= 1"},
        {"17 knobs", [](json& d) { setKnobs(d, knobs(17)); }, "too many knobs (17 > 16)"},
        {"17 knobs, last one nameless",
         [](json& d) {
             // Index 16 is the 17th knob, one past the limit of 16. The expected message is about
             // its name, so the entries are checked one by one before their number is compared
             // with the limit.
             json list = knobs(17);
             list[16].erase("name");
             setKnobs(d, list);
         },
         "knob without a name"},
        {"17 knobs, last one duplicate",
         [](json& d) {
             // The same order for duplicates: k3 already stands at index 3, and the repeat at
             // index 16 is reported instead of the count.
             json list = knobs(17);
             list[16]["name"] = "k3";
             setKnobs(d, list);
         },
         "duplicate knob name \"k3\""},
        {"no layers", [](json& d) { d["config"].erase("layers"); }, "config.layers missing"},
        {"empty layers", [](json& d) { d["config"]["layers"] = json::array(); }, "config.layers missing"},
        {"layers object", [](json& d) { d["config"]["layers"] = json::object(); }, "config.layers missing"},
        {"in_channels too large", [](json& d) { d["config"]["in_channels"] = 4; },
         "model input has 4 rows but metadata.vesh lists 2 knobs (expected 1 + P)"},
        {"input_size without in_channels", [](json& d) { d["config"]["layers"][0]["input_size"] = 2; },
         "model input has 2 rows but metadata.vesh lists 2 knobs (expected 1 + P)"},
        {"input_size defaults to 1",
         [](json& d) {
             // With neither member present the width falls back to 1, which fits a model without
             // knobs but not the 2 knobs listed here.
             d["config"].erase("in_channels");
             d["config"]["layers"][0].erase("input_size");
         },
         "model input has 1 rows but metadata.vesh lists 2 knobs (expected 1 + P)"},
        {"in_channels wins over input_size",
         [](json& d) {
             // An input_size of 3 would match 1 + 2 knobs, so the document could pass if that
             // member decided. The refusal with 2 rows shows that in_channels takes precedence.
             d["config"]["in_channels"] = 2;
             d["config"]["layers"][0]["input_size"] = 3;
         },
         "model input has 2 rows but metadata.vesh lists 2 knobs (expected 1 + P)"},
        {"first layer not an object", [](json& d) { d["config"]["layers"][0] = 1; },
         "malformed model: [json.exception.type_error.306] cannot use value() with number"},
        {"text in_channels", [](json& d) { d["config"]["in_channels"] = "3"; },
         "malformed model: [json.exception.type_error.302] type must be number, but is string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each row, because mutate leaves its changes in the one it gets.
        json doc = validDoc();
        c.mutate(doc);
        vesh::ModelInfo info;
        std::string error;
        EXPECT_FALSE(parse(doc, &info, &error));
        // Compares the whole string, prefix included, so text added behind the message fails as
        // well.
        EXPECT_EQ(error, "amp.eco.nam: " + c.message);
    }
}

// Takes the verdict from nam::verifyConfigVersion itself instead of listing which versions are
// good. The parser must accept just what that function accepts and pass its exception text on
// behind the file prefix. The test therefore stays valid when the range of supported versions
// changes.
TEST(ParseModelInfo, PassesOnVersionCheckVerdict) {
    struct Case {
        const char* version;
    };
    const Case cases[] = {{"9.0.0"}, {"0.4.9"}, {"0.7"}, {"x.y.z"}, {"0.7.0"}, {"0.7.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Stays empty when the version is accepted; otherwise it holds the text the parser has to
        // repeat.
        std::string coreMessage;
        try {
            nam::verifyConfigVersion(c.version);
        } catch (const std::exception& e) {
            coreMessage = e.what();
        }
        json doc = validDoc();
        doc["version"] = c.version;
        vesh::ModelInfo info;
        std::string error;
        const bool ok = parse(doc, &info, &error);
        // No exception text means that the parse has to succeed, and a text means that it has to
        // fail.
        EXPECT_EQ(ok, coreMessage.empty());
        if (!ok) {
            EXPECT_EQ(error, "amp.eco.nam: " + coreMessage);
        }
        // Checked after a refusal too: the version from the document must be in the record even
        // when the call returns false.
        EXPECT_EQ(info.version, c.version);
    }
}

// The counterpart to the refusals: values on or just inside a limit, and odd values that count as
// absent, must pass. Together with the rows above it brackets the limits, for instance gain 60
// against 60.5 and 16 knobs against 17.
TEST(ParseModelInfo, AcceptsBoundaryValues) {
    struct Case {
        const char* what;
        std::function<void(json&)> mutate;
    };
    // A double can tell 48000.0000001 from 48000, so the rate check needs some tolerance, yet
    // 47999.9 must still fail. For knob_encoder and train_range null means absent, whereas a
    // knob_encoder of false is refused. A gain given as text is ignored, not reported.
    const Case cases[] = {
        {"unchanged", [](json&) {}},
        {"rate a tenth of a microhertz off", [](json& d) { d["sample_rate"] = 48000.0000001; }},
        {"integer rate", [](json& d) { d["sample_rate"] = 48000; }},
        {"gain +60 dB", [](json& d) { vesh(d)["input_gain_db"] = 60; }},
        {"gain -60 dB", [](json& d) { vesh(d)["input_gain_db"] = -60.0; }},
        {"text gain counts as 0", [](json& d) { vesh(d)["input_gain_db"] = "loud"; }},
        {"null knob encoder", [](json& d) { vesh(d)["knob_encoder"] = nullptr; }},
        {"null train range", [](json& d) { vesh(d)["knobs"][0]["train_range"] = nullptr; }},
        {"full train range", [](json& d) { vesh(d)["knobs"][0]["train_range"] = {0, 1}; }},
        {"defaults at the ends",
         [](json& d) {
             // Both ends of 0..1 are allowed, and JSON integers are accepted as numbers.
             vesh(d)["knobs"][0]["default"] = 0;
             vesh(d)["knobs"][1]["default"] = 1;
         }},
        {"16 knobs", [](json& d) { setKnobs(d, knobs(16)); }},
        {"no knobs with one input row", [](json& d) { setKnobs(d, json::array()); }},
        {"names differing in case",
         [](json& d) {
             // Names are compared with case, so these two do not count as duplicates.
             vesh(d)["knobs"][0]["name"] = "Gain";
             vesh(d)["knobs"][1]["name"] = "gain";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = validDoc();
        c.mutate(doc);
        vesh::ModelInfo info;
        std::string error;
        EXPECT_TRUE(parse(doc, &info, &error)) << error;
    }
}

// Checks the record field by field, with knob entries that mix good values, missing members and
// members of the wrong type. An optional knob member of the wrong type falls back to its default
// and does not fail the parse.
TEST(ParseModelInfo, FillsRecordWithDefaults) {
    json doc = validDoc();
    // label, shared, min and unit have the wrong type here and must give way to their defaults,
    // while max and taper are valid and must be kept. A bad member thus does not discard its
    // neighbours in display.
    vesh(doc)["knobs"][0] = {{"name", "Drive"}, {"label", 3}, {"shared", "no"},
                             {"display", {{"min", "low"}, {"max", 5}, {"unit", 1}, {"taper", "log"}}}};
    // A real boolean does switch shared off, unlike the text "no" above, and the text default must
    // become 0.5.
    vesh(doc)["knobs"][1] = {{"name", "Tone"}, {"label", "T"}, {"shared", false}, {"default", "x"}};
    vesh(doc)["input_gain_db"] = -6.5;
    vesh::ModelInfo info;
    std::string error;
    // The empty path is enough for a document that parses; ASSERT stops here on failure, because
    // the checks below index into the weights and knobs.
    ASSERT_TRUE(parse(doc, &info, &error, "")) << error;

    EXPECT_EQ(info.version, "0.7.0");
    EXPECT_EQ(info.config, doc["config"]);
    ASSERT_EQ(info.weights.size(), doc["weights"].size());
    // JSON numbers are read as double, so the expected value is narrowed to float before the exact
    // comparison.
    EXPECT_EQ(info.weights.back(), doc["weights"].back().get<float>());
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_EQ(info.channelId, "clean");
    // No amp or channel names are set here, so the display names and the amp id all end up as the
    // channel id.
    EXPECT_EQ(info.displayName, "clean");
    EXPECT_EQ(info.ampId, "clean");
    EXPECT_EQ(info.ampDisplayName, "clean");
    EXPECT_EQ(info.channelDisplayName, "clean");
    EXPECT_EQ(info.order, 0);
    EXPECT_EQ(info.size, "eco");
    EXPECT_EQ(info.inputGainDb, -6.5f);
    ASSERT_EQ(info.knobs.size(), 2u);

    const vesh::KnobInfo& drive = info.knobs[0];
    EXPECT_EQ(drive.name, "Drive");
    EXPECT_EQ(drive.label, "");
    // The default for shared is true, which is why the text "no" leaves the knob shared.
    EXPECT_TRUE(drive.shared);
    EXPECT_EQ(drive.defaultValue, 0.5f);
    EXPECT_EQ(drive.displayMin, 0.0f);
    EXPECT_EQ(drive.displayMax, 5.0f);
    EXPECT_EQ(drive.unit, "");
    EXPECT_EQ(drive.taper, "log");
    // Without a train_range the knob covers the full 0..1, so default and display values are
    // stored as given.
    EXPECT_EQ(drive.trainLo, 0.0f);
    EXPECT_EQ(drive.trainHi, 1.0f);

    const vesh::KnobInfo& tone = info.knobs[1];
    EXPECT_EQ(tone.label, "T");
    EXPECT_FALSE(tone.shared);
    EXPECT_EQ(tone.defaultValue, 0.5f);
    // Knob 1 has no display member: the maximum falls back to 10 and the taper to "linear".
    EXPECT_EQ(tone.displayMax, 10.0f);
    EXPECT_EQ(tone.taper, "linear");
}

// Follows the fallbacks for names. The amp takes the channel's id and display name unless it has
// an id of its own; once it has one, a missing or non-text name falls back to that id, not to
// "Crunch". The channel name falls back to the document's display_name.
TEST(ParseModelInfo, ReadsAmpAndChannelNames) {
    struct Case {
        const char* what;
        // A null amp or channel means that the test does not write the member at all.
        json amp;
        json channel;
        std::string ampId, ampName, channelName;
        int order;
    };
    // In the first row the name "X" is dropped along with the empty id, so an amp name counts only
    // together with an id. An order of 2.5 is not rounded but replaced by 0, while negative
    // integers are kept.
    const Case cases[] = {
        {"empty amp id keeps the channel's", {{"id", ""}, {"display_name", "X"}}, nullptr, "crunch", "Crunch",
         "Crunch", 0},
        {"amp id without name", {{"id", "amp7"}}, nullptr, "amp7", "amp7", "Crunch", 0},
        {"amp id and name", {{"id", "amp7"}, {"display_name", "Seven"}}, nullptr, "amp7", "Seven", "Crunch", 0},
        {"amp id with non-text name", {{"id", "amp7"}, {"display_name", 2}}, nullptr, "amp7", "amp7", "Crunch", 0},
        {"channel name and order", nullptr, {{"display_name", "Lead"}, {"order", 3}}, "crunch", "Crunch", "Lead", 3},
        {"non-integer order ignored", nullptr, {{"order", 2.5}}, "crunch", "Crunch", "Crunch", 0},
        {"negative order", nullptr, {{"order", -2}}, "crunch", "Crunch", "Crunch", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = validDoc();
        vesh(doc)["channel_id"] = "crunch";
        vesh(doc)["display_name"] = "Crunch";
        // Writing the null into the document would test a null member instead of an absent one.
        if (!c.amp.is_null()) vesh(doc)["amp"] = c.amp;
        if (!c.channel.is_null()) vesh(doc)["channel"] = c.channel;
        vesh::ModelInfo info;
        std::string error;
        ASSERT_TRUE(parse(doc, &info, &error)) << error;
        EXPECT_EQ(info.displayName, "Crunch");
        EXPECT_EQ(info.ampId, c.ampId);
        EXPECT_EQ(info.ampDisplayName, c.ampName);
        EXPECT_EQ(info.channelDisplayName, c.channelName);
        EXPECT_EQ(info.order, c.order);
    }
}

// With a train_range the knob's 0..1 is stretched over the trained part. The default becomes (d -
// lo) / (hi - lo), held to 0..1, and the display ends move to the values at lo and hi.
TEST(ParseModelInfo, ReExpressesDefaultAndDisplayInsideTrainRange) {
    struct Case {
        double defaultValue;
        float expectedDefault;
    };
    // With the range 0.2 to 0.8, 0.35 becomes 0.15 / 0.6 = 0.25. 0.1 lies below the range and ends
    // at 0, and 0.95 lies above it and ends at 1.
    const Case cases[] = {{0.5, 0.5f}, {0.1, 0.0f}, {0.95, 1.0f}, {0.35, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultValue);
        json doc = validDoc();
        vesh(doc)["knobs"][0] = {{"name", "Gain"},
                                 {"default", c.defaultValue},
                                 {"display", {{"min", 0}, {"max", 10}}},
                                 {"train_range", {0.2, 0.8}}};
        vesh::ModelInfo info;
        std::string error;
        ASSERT_TRUE(parse(doc, &info, &error)) << error;
        const vesh::KnobInfo& k = info.knobs[0];
        // Computed values are compared within a few float steps. The display ends are 0.2 * 10 = 2
        // and 0.8 * 10 = 8. The range itself is stored as read, hence the exact comparison below.
        EXPECT_FLOAT_EQ(k.defaultValue, c.expectedDefault);
        EXPECT_FLOAT_EQ(k.displayMin, 2.0f);
        EXPECT_FLOAT_EQ(k.displayMax, 8.0f);
        EXPECT_EQ(k.trainLo, 0.2f);
        EXPECT_EQ(k.trainHi, 0.8f);
    }
}

// The prefix is the last component of the path with its extensions, or "model" when the path is
// empty.
TEST(ParseModelInfo, PrefixesMessagesWithFileNameOrModel) {
    struct Case {
        const char* path;
        std::string prefix;
    };
    const Case cases[] = {
        {"/a/b/lead.hq.nam", "lead.hq.nam: "},
        {"lead.eco.nam", "lead.eco.nam: "},
        {"", "model: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        json doc = validDoc();
        doc.erase("config");
        vesh::ModelInfo info;
        std::string error;
        EXPECT_FALSE(parse(doc, &info, &error, c.path));
        EXPECT_EQ(error, c.prefix + "missing 'config'");
    }
}

// The error pointer is optional, both when the document is refused and when it is accepted.
TEST(ParseModelInfo, ToleratesNullErrorPointer) {
    json doc = validDoc();
    doc.erase("weights");
    vesh::ModelInfo info;
    EXPECT_FALSE(vesh::parseModelInfo(doc, &info, nullptr));
    EXPECT_TRUE(vesh::parseModelInfo(validDoc(), &info, nullptr));
}

class ModelFileTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& text) { return tmp_.write(name, text); }

    // Must stay declared before dir_: members are initialised in declaration order, and dir_ calls
    // tmp_.path().
    vesh::test::TempDir tmp_;
    std::filesystem::path dir_ = tmp_.path();
};

TEST_F(ModelFileTest, ReadsValidFileAndSetsPath) {
    const json doc = validDoc(1);
    const auto path = write("lead.eco.nam", doc.dump());
    vesh::ModelInfo info;
    // Left over on purpose, to show that the read replaces what the record held before.
    info.channelId = "stale";
    std::string error;
    ASSERT_TRUE(vesh::readModelFile(path, &info, &error)) << error;
    // The record keeps the full path, although messages show just the file name.
    EXPECT_EQ(info.path, path);
    EXPECT_EQ(info.channelId, "clean");
    EXPECT_EQ(info.knobs.size(), 1u);
    EXPECT_EQ(info.weights.size(), doc["weights"].size());
}

// Covers the stages at which a read can fail. An open failure names the full path without a
// prefix, while syntax and content faults start with the file name.
TEST_F(ModelFileTest, ReportsOpenParseAndContentFailures) {
    json bad = validDoc();
    vesh(bad)["size"] = "xl";
    struct Case {
        const char* what;
        std::string name;
        std::string text;  // empty with name "missing.nam": no file written
        std::string messageStart;
    };
    // Only the start of each message is given, since the JSON library adds the position and
    // details of a syntax error. The comment row requires the parser to run without support for
    // comments.
    const Case cases[] = {
        {"missing file", "missing.nam", "", "cannot open " + (dir_ / "missing.nam").string()},
        {"truncated JSON", "cut.nam", "{\"version\": ", "cut.nam: JSON parse error: [json.exception.parse_error"},
        {"comment is not JSON", "comment.nam", "// amp\n" + validDoc().dump(),
         "comment.nam: JSON parse error: [json.exception.parse_error"},
        {"content fault", "size.nam", bad.dump(), "size.nam: metadata.vesh.size must be \"eco\" or \"hq\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty text leaves the file unwritten, so opening it has to fail.
        const auto path = c.text.empty() ? dir_ / c.name : write(c.name, c.text);
        vesh::ModelInfo info;
        std::string error;
        EXPECT_FALSE(vesh::readModelFile(path, &info, &error));
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(error.rfind(c.messageStart, 0), 0u) << error;
    }
    std::string error;
    vesh::ModelInfo info;
    // A directory exists and on some systems can even be opened as a stream, yet it must be
    // reported as impossible to open, not as bad JSON.
    EXPECT_FALSE(vesh::readModelFile(dir_, &info, &error));
    EXPECT_EQ(error, "cannot open " + dir_.string());
}

TEST_F(ModelFileTest, RefusesFileAboveCeilingWithItsName) {
    const auto path = dir_ / "huge.nam";
    // resize_file needs an existing file. The temporary stream is closed at the end of this
    // statement, so the byte is written before the size changes.
    std::ofstream(path, std::ios::binary) << "{";
    std::filesystem::resize_file(path, k256MiB + 1);  // sparse: costs no disk
    vesh::ModelInfo info;
    std::string error;
    EXPECT_FALSE(vesh::readModelFile(path, &info, &error));
    // A "{" followed by zero bytes is not valid JSON either. Getting the size message shows that
    // the limit is applied before the content is parsed.
    EXPECT_EQ(error, "huge.nam: file is larger than 256 MiB");
}

}  // namespace
