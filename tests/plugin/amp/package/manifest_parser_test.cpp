/*
 * Tests the step from manifest JSON text to an AmpManifest record. Almost every case starts from a
 * new copy of the sample manifest, changes it through a small edit function, writes it out as text
 * and parses that, so the whole path from text to record is covered. Refused manifests are
 * compared with the full error message, while accepted ones sit just inside the same limits. The
 * remaining tests cover the fields of the parsed sample, JSON syntax errors and parsing into a
 * record that already holds data.
 */
#include "plugin/amp/package/manifest_parser.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/plugin/amp/package/package_test_fixture.h"

namespace OlvarenVesh::veshamp {
namespace {

using nlohmann::json;
using vesh::test::sampleManifest;

using Edit = std::function<void(json&)>;

// Builds the smallest channel the parser takes: one variant that names no switch and has only an
// hq model. With id "c5" the model path is models/c5.nam.
json channelWithOneModel(const std::string& id) {
    return {{"id", id}, {"display_name", id}, {"variants", json::array({{{"models", {{"hq", "models/" + id + ".nam"}}}}})}};
}

// The switch is valid by itself, with amp scope, no channel list and a default that is one of its
// options. Adding it to a manifest can therefore only break a rule about the count or the id.
json twoOptionSwitch(const std::string& id) {
    return {{"id", id},
            {"label", id},
            {"scope", "amp"},
            {"options", json::array({{{"id", "a"}, {"label", "A"}}, {{"id", "b"}, {"label", "B"}}})},
            {"default", "a"}};
}

// Both helpers return references into the document, so an edit made through them changes the
// manifest that is parsed afterwards. They need the first switch, channel and variant to exist.
json& firstSwitch(json& m) { return m["switches"][0]; }
json& firstVariant(json& m) { return m["channels"][0]["variants"][0]; }

// Returns the message for comparison. A manifest that is wrongly accepted fails here first, and
// the caller's comparison then normally fails as well.
std::string parseError(const json& manifest) {
    AmpManifest m;
    std::string message;
    EXPECT_FALSE(parseManifestText(manifest.dump(), m, &message));
    return message;
}

TEST(ManifestParser, ParsesTheSampleIntoRecordsAndMasks) {
    AmpManifest m;
    std::string message;
    // Stops on failure because the checks below index into the channels, switches and knobs.
    ASSERT_TRUE(parseManifestText(sampleManifest().dump(), m, &message)) << message;
    EXPECT_EQ(m.packageId, "com.example.amp");
    EXPECT_EQ(m.version, "1.2.0");
    EXPECT_EQ(m.displayName, "Example Amp");
    ASSERT_EQ(m.channels.size(), 2u);
    ASSERT_EQ(m.switches.size(), 1u);
    // The default is stored as an index into the options, not as the option's id.
    EXPECT_EQ(m.switches[0].defaultOption, 0);
    EXPECT_FALSE(m.switches[0].channelScope);

    const auto& lead = m.channels[1];
    EXPECT_EQ(lead.order, 1);
    // Bit n of either mask stands for switch n. The value 1 says that switch 0 covers this
    // channel, and in the next check that it also chooses between the channel's variants.
    EXPECT_EQ(lead.scopeMask, 1u);
    EXPECT_EQ(lead.selectorMask, 1u);
    ASSERT_EQ(lead.variants.size(), 2u);
    // The array is indexed by switch and holds an option index. The second lead variant sits on
    // option 1 of switch 0, and -1 marks a slot for which the variant names no switch.
    EXPECT_EQ(lead.variants[1].options[0], 1);
    EXPECT_EQ(lead.variants[1].options[1], -1);
    // A model that the manifest leaves out becomes an empty string, not an error, as long as the
    // other model is present.
    EXPECT_EQ(lead.variants[0].ecoModel, "");
    EXPECT_EQ(lead.variants[0].hqModel, "models/lead.nam");

    const auto& gain = m.knobs[0];
    EXPECT_FLOAT_EQ(gain.defaultValue, 0.5f);
    EXPECT_TRUE(gain.shared);
    EXPECT_FLOAT_EQ(gain.trainLow, 0.0f);
    EXPECT_FLOAT_EQ(gain.trainHigh, 1.0f);
    EXPECT_FLOAT_EQ(gain.displayMin, 0.0f);
    EXPECT_FLOAT_EQ(gain.displayMax, 10.0f);
    EXPECT_FALSE(m.knobs[1].shared);

    EXPECT_EQ(m.channelIndex("lead"), 1);
    // Lookup is case-sensitive, and an id that is not found gives -1.
    EXPECT_EQ(m.channelIndex("Lead"), -1);
    EXPECT_EQ(m.switchIndex("bright"), 0);
    // Here "gain" is the id of a knob, so a lookup among the switches must not find it.
    EXPECT_EQ(m.switchIndex("gain"), -1);
    // The clean channel gets one knob and lead gets two, because "tone" is limited to lead while
    // "gain" applies to both. The result keeps the manifest's order, so "tone" comes second.
    EXPECT_EQ(m.knobsForChannel(m.channels[0]).size(), 1u);
    const auto leadKnobs = m.knobsForChannel(lead);
    ASSERT_EQ(leadKnobs.size(), 2u);
    EXPECT_EQ(leadKnobs[1].get().id, "tone");
}

// Each case breaks the sample in one place and compares the whole message. This also fixes the
// order of the checks: when an edit breaks more than one rule, the message shows which one is
// tested first.
TEST(ManifestParser, RefusesEachBrokenRuleWithItsMessage) {
    struct Case {
        const char* name;
        Edit edit;
        std::string message;
    };
    // Shared by the latency cases, since wrong numbers, wrong types and null all give the same
    // text. The 1e300 case matters because converting a double that does not fit an integer type
    // is undefined in C++, so the range has to be checked before such a conversion.
    const std::string latency = "manifest: latency_samples must be 0 (identical across variants, none added)";
    // Follows the quoted path in each path message, so the cases only spell out the path itself.
    const std::string badPath = " must be models/....nam inside the package";
    const Case cases[] = {
        // document
        {"array document", [](json& m) { m = json::array(); }, "manifest: not a JSON object"},
        {"schema 2", [](json& m) { m["schema"] = "vesh.amp/2"; },
         R"(manifest: schema must be "vesh.amp/1" (got "vesh.amp/2"))"},
        {"no schema", [](json& m) { m.erase("schema"); }, R"(manifest: schema must be "vesh.amp/1" (got ""))"},
        {"package id", [](json& m) { m["package_id"] = "example"; },
         R"(manifest: package_id "example" is not a reverse-DNS id)"},
        {"version", [](json& m) { m["version"] = "1..2"; }, R"(manifest: version "1..2" is not dotted numbers)"},
        {"display name long", [](json& m) { m["display_name"] = std::string(65, 'x'); },
         "manifest: display_name missing"},
        {"rate as text", [](json& m) { m["sample_rate"] = "48000"; }, "manifest: sample_rate missing"},
        {"rate 44100", [](json& m) { m["sample_rate"] = 44100; },
         "manifest: sample_rate must be 48000 (the engine's model rate)"},
        {"latency 1", [](json& m) { m["latency_samples"] = 1; }, latency},
        {"latency -1", [](json& m) { m["latency_samples"] = -1; }, latency},
        {"latency 1.5", [](json& m) { m["latency_samples"] = 1.5; }, latency},
        {"latency text", [](json& m) { m["latency_samples"] = "0"; }, latency},
        {"latency null", [](json& m) { m["latency_samples"] = nullptr; }, latency},
        {"latency true", [](json& m) { m["latency_samples"] = true; }, latency},
        {"latency huge", [](json& m) { m["latency_samples"] = 1e300; }, latency},
        // channels
        {"no channels", [](json& m) { m["channels"] = json::array(); }, "manifest: channels must be a non-empty array"},
        {"channels object", [](json& m) { m["channels"] = json::object(); },
         "manifest: channels must be a non-empty array"},
        {"33 channels",
         [](json& m) {
             m["channels"] = json::array();
             // The ids c0 to c32 are distinct, so only the count, one above the limit, can be at
             // fault among the channels.
             for (int i = 0; i < 33; ++i) m["channels"].push_back(channelWithOneModel("c" + std::to_string(i)));
         },
         "manifest: more than 32 channels"},
        {"channel not object", [](json& m) { m["channels"][1] = 3; }, "manifest: a channel is not an object"},
        {"channel id", [](json& m) { m["channels"][0]["id"] = "Clean"; },
         R"(manifest: channel id "Clean" must match [a-z0-9_]+)"},
        {"channel duplicate", [](json& m) { m["channels"][1]["id"] = "clean"; },
         R"(manifest: duplicate channel id "clean")"},
        {"channel name", [](json& m) { m["channels"][0].erase("display_name"); },
         R"(manifest: channel "clean" display_name missing)"},
        {"channel order", [](json& m) { m["channels"][0]["order"] = 1.5; }, "manifest: channel order must be an integer"},
        // switches
        {"switches object", [](json& m) { m["switches"] = json::object(); }, "manifest: switches must be an array"},
        {"five switches",
         [](json& m) {
             // The sample already has one switch, so four more make five.
             for (const char* id : {"s2", "s3", "s4", "s5"}) m["switches"].push_back(twoOptionSwitch(id));
         },
         "manifest: at most 4 switches (Amp Switch 1-4)"},
        {"switch not object", [](json& m) { m["switches"][0] = "bright"; }, "manifest: a switch is not an object"},
        {"switch id", [](json& m) { firstSwitch(m)["id"] = "br ight"; },
         R"(manifest: switch id "br ight" must match [a-z0-9_]+)"},
        {"switch duplicate", [](json& m) { m["switches"].push_back(twoOptionSwitch("bright")); },
         R"(manifest: duplicate switch id "bright")"},
        {"switch label", [](json& m) { firstSwitch(m)["label"] = std::string(33, 'x'); },
         R"(manifest: switch "bright" label missing)"},
        {"switch scope", [](json& m) { firstSwitch(m)["scope"] = "global"; },
         R"(manifest: switch "bright" scope must be "amp" or "channel")"},
        {"channel scope without list", [](json& m) { firstSwitch(m)["scope"] = "channel"; },
         R"(manifest: switch "bright" has scope "channel" but no channels)"},
        {"channel scope unknown channel",
         [](json& m) {
             // A list that mixes a known channel with an unknown one shows that each entry is
             // checked, not just the first.
             firstSwitch(m)["scope"] = "channel";
             firstSwitch(m)["channels"] = {"clean", "crunch"};
         },
         R"(manifest: switch "bright" lists an unknown channel)"},
        {"amp scope with list", [](json& m) { firstSwitch(m)["channels"] = nullptr; },
         R"(manifest: switch "bright" has scope "amp" and a channel list)"},
        {"one option", [](json& m) { firstSwitch(m)["options"].erase(1); },
         R"(manifest: switch "bright" needs 2..4 options)"},
        {"five options",
         [](json& m) {
             // The sample switch has two options, and three more make five, one above the limit.
             for (const char* id : {"x", "y", "z"}) firstSwitch(m)["options"].push_back({{"id", id}, {"label", id}});
         },
         R"(manifest: switch "bright" needs 2..4 options)"},
        {"option without label", [](json& m) { firstSwitch(m)["options"][1].erase("label"); },
         R"(manifest: switch "bright" has an option without a valid id / label)"},
        {"option not object", [](json& m) { firstSwitch(m)["options"][1] = "on"; },
         R"(manifest: switch "bright" has an option without a valid id / label)"},
        {"duplicate option", [](json& m) { firstSwitch(m)["options"][1]["id"] = "off"; },
         R"(manifest: switch "bright" has a duplicate option "off")"},
        {"default not an option", [](json& m) { firstSwitch(m)["default"] = "loud"; },
         R"(manifest: switch "bright" default "loud" is not one of its options)"},
        // knobs
        {"knobs object", [](json& m) { m["knobs"] = json::object(); }, "manifest: knobs must be an array"},
        {"knob not object", [](json& m) { m["knobs"][0] = 1; }, "manifest: a knob is not an object"},
        {"knob id", [](json& m) { m["knobs"][0]["id"] = ""; }, R"(manifest: knob id "" must match [a-z0-9_]+)"},
        {"knob label", [](json& m) { m["knobs"][0]["label"] = 5; }, R"(manifest: knob "gain" label missing)"},
        {"knob default text", [](json& m) { m["knobs"][0]["default"] = "0.5"; }, R"(manifest: knob "gain" default missing)"},
        {"knob default low", [](json& m) { m["knobs"][0]["default"] = -0.01; },
         R"(manifest: knob "gain" default outside 0..1)"},
        {"knob default high", [](json& m) { m["knobs"][0]["default"] = 1.01; },
         R"(manifest: knob "gain" default outside 0..1)"},
        {"train range one number", [](json& m) { m["knobs"][0]["train_range"] = {0.2}; },
         R"(manifest: knob "gain" train_range must be [lo, hi])"},
        {"train range empty span", [](json& m) { m["knobs"][0]["train_range"] = {0.2, 0.2}; },
         R"(manifest: knob "gain" train_range must satisfy 0 <= lo < hi <= 1)"},
        {"train range above 1", [](json& m) { m["knobs"][0]["train_range"] = {0.5, 1.1}; },
         R"(manifest: knob "gain" train_range must satisfy 0 <= lo < hi <= 1)"},
        {"shared text", [](json& m) { m["knobs"][0]["shared"] = "yes"; }, R"(manifest: knob "gain" shared must be a boolean)"},
        {"display without max", [](json& m) { m["knobs"][0]["display"] = {{"min", 0}}; },
         R"(manifest: knob "gain" display needs numeric min / max)"},
        {"knob channels empty", [](json& m) { m["knobs"][0]["channels"] = json::array(); },
         R"(manifest: knob "gain" channels must be a non-empty array)"},
        {"knob unknown channel", [](json& m) { m["knobs"][0]["channels"] = {"bass"}; },
         R"(manifest: knob "gain" lists an unknown channel)"},
        {"same knob twice for all channels", [](json& m) { m["knobs"][1].erase("channels"); m["knobs"][1]["id"] = "gain"; },
         R"(manifest: channel "clean" has two knobs "gain")"},
        // variants
        {"no variants", [](json& m) { m["channels"][1]["variants"] = json::array(); },
         R"(manifest: channel "lead" needs at least one variant)"},
        {"variant not object", [](json& m) { m["channels"][0]["variants"][1] = 0; },
         R"(manifest: channel "clean" has a variant that is not an object)"},
        {"variant switches array", [](json& m) { firstVariant(m)["switches"] = json::array(); },
         R"(manifest: channel "clean" variant switches must be an object)"},
        {"variant unknown switch", [](json& m) { firstVariant(m)["switches"]["boost"] = "on"; },
         R"(manifest: channel "clean" variant names an unknown switch "boost")"},
        {"variant unknown option", [](json& m) { firstVariant(m)["switches"]["bright"] = "half"; },
         R"(manifest: channel "clean" variant has an unknown option for switch "bright")"},
        {"variant without models", [](json& m) { firstVariant(m).erase("models"); },
         R"(manifest: channel "clean" variant without models)"},
        {"variant with empty models", [](json& m) { firstVariant(m)["models"] = {{"eco", ""}, {"hq", 3}}; },
         R"(manifest: channel "clean" variant has neither an eco nor an hq model)"},
        {"model path too short", [](json& m) { firstVariant(m)["models"]["eco"] = "models/.nam"; },
         R"(manifest: model path "models/.nam")" + badPath},
        {"model path dot dot", [](json& m) { firstVariant(m)["models"]["hq"] = "models/../x.nam"; },
         R"(manifest: model path "models/../x.nam")" + badPath},
        {"model path backslash", [](json& m) { firstVariant(m)["models"]["hq"] = "models/a\\b.nam"; },
         R"(manifest: model path "models/a\b.nam")" + badPath},
        {"model path colon", [](json& m) { firstVariant(m)["models"]["hq"] = "models/c:x.nam"; },
         R"(manifest: model path "models/c:x.nam")" + badPath},
        {"model path prefix case", [](json& m) { firstVariant(m)["models"]["hq"] = "Models/x.nam"; },
         R"(manifest: model path "Models/x.nam")" + badPath},
        // variant sets of one channel
        {"variants name different switches", [](json& m) { firstVariant(m).erase("switches"); },
         R"(channel "clean": every variant must name the same switches)"},
        {"variant names a switch out of scope",
         [](json& m) {
             // The clean variants still name the switch after its scope shrinks to lead, which is
             // the conflict under test. The lead channel stays valid.
             firstSwitch(m)["scope"] = "channel";
             firstSwitch(m)["channels"] = {"lead"};
         },
         R"(channel "clean": a variant names a switch whose scope does not cover this channel)"},
        {"two variants alike", [](json& m) { m["channels"][0]["variants"][1]["switches"]["bright"] = "off"; },
         R"(channel "clean": two variants have the same switch states)"},
        {"two variants without switches",
         [](json& m) {
             // The switches must go from both variants. Removing them from one alone gives the
             // message about naming the same switches, as an earlier case shows. With none left,
             // the two variants have nothing to tell them apart.
             firstVariant(m).erase("switches");
             m["channels"][0]["variants"][1].erase("switches");
         },
         R"(channel "clean": two variants have the same switch states)"},
        // optional sections
        {"loudness array", [](json& m) { m["loudness"] = json::array(); }, "manifest: loudness must be an object"},
        {"variant trims given", [](json& m) { m["loudness"] = {{"variant_trim_db", {{"clean", 1.0}}}}; },
         "manifest: loudness.variant_trim_db must be empty (variant trims are not supported yet)"},
        {"variant trims as array", [](json& m) { m["loudness"] = {{"variant_trim_db", json::array()}}; },
         "manifest: loudness.variant_trim_db must be empty (variant trims are not supported yet)"},
        {"ui text", [](json& m) { m["ui"] = "panel.json"; }, "manifest: ui must be an object"},
    };
    for (const auto& c : cases) {
        // A fresh sample for each case keeps the edits from adding up.
        json m = sampleManifest();
        c.edit(m);
        EXPECT_EQ(parseError(m), c.message) << c.name;
    }
}

TEST(ManifestParser, AcceptsTheEdgeValues) {
    struct Case {
        const char* name;
        Edit edit;
    };
    const Case cases[] = {
        {"rate as float", [](json& m) { m["sample_rate"] = 48000.0000005; }},
        {"latency 0", [](json& m) { m["latency_samples"] = 0; }},
        {"latency 0.5", [](json& m) { m["latency_samples"] = 0.5; }},
        {"latency -0.5", [](json& m) { m["latency_samples"] = -0.5; }},
        {"latency false", [](json& m) { m["latency_samples"] = false; }},
        {"32 channels",
         [](json& m) {
             m["channels"] = json::array();
             // The ids run from c0 to c31, which is exactly the limit of 32.
             for (int i = 0; i < 32; ++i) m["channels"].push_back(channelWithOneModel("c" + std::to_string(i)));
             // The second knob was tied to a channel that has just been replaced. Without a new
             // name here the manifest would be refused for an unknown channel. The last channel is
             // used so that the lookup has to reach the end of the list.
             m["knobs"][1]["channels"] = {"c31"};
         }},
        {"four switches named by no variant",
         [](json& m) {
             // Together with the sample's own switch this makes four, the limit. No variant names
             // the new ones, so a switch does not have to take part in choosing a model.
             for (const char* id : {"s2", "s3", "s4"}) m["switches"].push_back(twoOptionSwitch(id));
         }},
        {"channel switch naming a later channel",
         [](json& m) {
             firstSwitch(m)["scope"] = "channel";
             // Variants of both channels name this switch, so both must be listed. The reversed
             // order shows that the list need not follow the order of the channels.
             firstSwitch(m)["channels"] = {"lead", "clean"};
         }},
        {"knob defaults at 0 and 1",
         [](json& m) {
             // Both ends of the range are allowed, and JSON integers count as numbers here just
             // like 0.5.
             m["knobs"][0]["default"] = 0;
             m["knobs"][1]["default"] = 1;
         }},
        {"display reversed", [](json& m) { m["knobs"][0]["display"] = {{"min", 10}, {"max", 0}}; }},
        {"same knob id on different channels",
         [](json& m) {
             // Knob ids need to be unique only within a channel. The first knob now belongs to
             // clean and the second stays on lead, so neither channel sees "gain" twice.
             m["knobs"][0]["channels"] = {"clean"};
             m["knobs"][1]["id"] = "gain";
         }},
        {"empty loudness", [](json& m) { m["loudness"] = json::object(); }},
        {"empty variant trims", [](json& m) { m["loudness"] = {{"variant_trim_db", json::object()}}; }},
        {"shortest model path", [](json& m) { firstVariant(m)["models"]["eco"] = "models/x.nam"; }},
        {"unknown keys", [](json& m) { m["comment"] = {1, 2}; }},
    };
    for (const auto& c : cases) {
        json doc = sampleManifest();
        c.edit(doc);
        AmpManifest m;
        std::string message;
        // The message is printed on failure, as it names the rule that refused the manifest.
        EXPECT_TRUE(parseManifestText(doc.dump(), m, &message)) << c.name << ": " << message;
    }
}

TEST(ManifestParser, JsonErrorsCarryTheParserText) {
    // The texts are an unclosed object, a trailing comma, a comment and a number too large for a
    // double. The last is valid JSON grammar, and nlohmann reports it with its out_of_range
    // exception instead of parse_error, so both kinds must end in the same prefix.
    for (const std::string text : {"{", "{\"schema\": \"vesh.amp/1\",}", "// note\n{}", "{\"sample_rate\": 1e400}"}) {
        AmpManifest m;
        std::string message;
        EXPECT_FALSE(parseManifestText(text, m, &message));
        // A search with rfind limited to position 0 is a test for "starts with".
        EXPECT_EQ(message.rfind("manifest: JSON parse error: ", 0), 0u) << message;
        // Something must follow the prefix, so the library's own explanation is not lost.
        EXPECT_GT(message.size(), std::string("manifest: JSON parse error: ").size());
    }
}

TEST(ManifestParser, KeepsTheUiLayoutAndResetsARecordInUse) {
    json doc = sampleManifest();
    doc["ui"] = {{"layout", "ui/panel.json"}};
    AmpManifest m;
    // The message pointer is optional, and null is passed in both calls here.
    ASSERT_TRUE(parseManifestText(doc.dump(), m, nullptr));
    EXPECT_EQ(m.uiLayout, "ui/panel.json");
    // Parses into the same record again, this time without a ui section. The old layout must
    // disappear, and the channel count must be 2, not the 4 that appending to the old list would
    // give.
    ASSERT_TRUE(parseManifestText(sampleManifest().dump(), m, nullptr));
    EXPECT_EQ(m.uiLayout, "");
    EXPECT_EQ(m.channels.size(), 2u);
}

}  // namespace
}  // namespace OlvarenVesh::veshamp
