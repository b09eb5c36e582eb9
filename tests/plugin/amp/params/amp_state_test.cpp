/*
 * Checks the JSON text that stores switch positions per amp package, and the message that carries
 * knob values per channel. The active amp's switches live in a value array, while those of other
 * amps live in AmpMemory, so writing merges the two sources and reading fills both. Entries for
 * packages the model does not know travel as a separate JSON string, which the reader hands out
 * and the writer takes back. Switches are stored by option id, so a value may come back as a
 * different number that selects the same option.
 */
#include "plugin/amp/params/amp_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "plugin/amp/params/amp_memory_message.h"
#include "tests/plugin/amp/params/amp_memory_test_fixture.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;
using vesh::test::memoryTestModel;

constexpr int kClean = 0, kPackaged = 2;

// A second installed package group, so that one package is active and one
// is remembered.
AmpParamModel twoPackageModel() {
    // The plexi group becomes a package with one two-option switch; slot kClean belongs to this
    // group, so it can act as the active amp.
    AmpParamModel model = memoryTestModel();
    AmpGroup& plexi = model.groups[static_cast<std::size_t>(model.groupIndexByKey("plexi"))];
    plexi.packageId = "com.plexi";
    plexi.version = "2.0";
    AmpSwitch bright;
    bright.id = "bright";
    bright.optionIds = {"off", "on"};
    plexi.switches = {bright};
    return model;
}

// Writes with the package amp active, reads with the plexi amp active and writes again; the second
// text must equal the first although the two amps have changed places between values and memory.
TEST(AmpState, RoundTripCarriesPackagesThatAreNotInstalled) {
    const AmpParamModel model = twoPackageModel();
    const int plexi = model.groupIndexByKey("plexi");
    AmpMemory memory;
    // Memory now holds the default "mid" for voice, so "high" in the text can only come from the
    // active values.
    AmpParamModel::defaultSwitchPositions(memory, model);
    // 1.0 is position 3, beyond the two options, and is written as the last one, "on".
    setGroupSwitch(memory, plexi, 0, 1.0f);
    const std::string carried = R"([{"package_id":"com.gone","switches":{"x":"y"},"version":"0.9"}])";
    const float active[4] = {0.6666667f, 1.0f, 0.0f, 0.0f};   // voice high, boost on
    const std::string text = writeAmpStateJson(model, memory, kPackaged, active, carried);
    // Groups in model order ("Com.v" sorts before "Plexi"), carried ones last.
    EXPECT_EQ(text, R"({"packages":[{"package_id":"com.v","switches":{"boost":"on","voice":"high"},"version":"1.4"},)"
                    R"({"package_id":"com.plexi","switches":{"bright":"on"},"version":"2.0"},)"
                    R"({"package_id":"com.gone","switches":{"x":"y"},"version":"0.9"}]})");

    // Read back with another channel active: the package amp's positions go
    // to the memory, the active amp's into the values; option p comes back
    // as p/3.
    AmpMemory restored;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Must be replaced, not appended to.
    std::string kept = "stale";
    readAmpStateJson(model, 5, text, kClean, nullptr, values, restored, &kept);
    const int packaged = model.groupIndexByKey("com.v");
    EXPECT_EQ(groupSwitch(restored, packaged, 0), 0.6666667f);
    EXPECT_EQ(groupSwitch(restored, packaged, 1), 0.33333334f);
    EXPECT_EQ(values[0], 0.33333334f);
    // "on" is option 1 and returns as 1/3, not as the 1.0 stored before. The active amp's position
    // is put into the memory as well as into the values.
    EXPECT_EQ(groupSwitch(restored, plexi, 0), 0.33333334f);
    EXPECT_EQ(kept, R"([{"package_id":"com.gone","switches":{"x":"y"},"version":"0.9"}])");
    EXPECT_EQ(writeAmpStateJson(model, restored, kClean, values, kept), text);
}

// An entry without a string package id is dropped for good. One with a valid id that the model
// lacks is carried on unchanged, so its settings outlast a session without that package.
TEST(AmpState, ReaderSkipsEntriesItCannotUse) {
    const AmpParamModel model = memoryTestModel();
    const int packaged = model.groupIndexByKey("com.v");
    const std::string text = R"({"packages":[
        {"switches":{"voice":"high"}},
        {"package_id":7,"switches":{"voice":"high"}},
        "com.v",
        {"package_id":"com.v","switches":{"voice":"loud","boost":1}},
        {"package_id":"com.missing"}]})";
    AmpMemory memory;
    float values[4] = {0.26f, 0.9f, 0.5f, 0.5f};
    std::string kept;
    readAmpStateJson(model, 5, text, kClean, nullptr, values, memory, &kept);
    EXPECT_EQ(groupSwitch(memory, packaged, 0), 0.33333334f);   // unknown option: default
    EXPECT_EQ(groupSwitch(memory, packaged, 1), 0.0f);          // not a string: default
    EXPECT_EQ(kept, R"([{"package_id":"com.missing"}])");

    // Text that cannot be used clears the carried string to "", not to an empty array, and puts
    // the switches at their defaults.
    for (const char* bad : {"", "not json", "[]", R"({"packages":{}})"}) {
        kept = "x";
        readAmpStateJson(model, 5, bad, kClean, nullptr, values, memory, &kept);
        EXPECT_EQ(kept, "") << bad;
        EXPECT_EQ(groupSwitch(memory, packaged, 0), 0.33333334f) << bad;
    }
    // The output for carried entries is optional.
    readAmpStateJson(model, 5, text, kClean, nullptr, values, memory, nullptr);
}

// The saved option id decides, but the restored number is replaced only if it selects another
// option. 0.26 * 4 = 1.04 already means "mid" and stays, while 0.1 means "off" and becomes 1/3 for
// the saved "on".
TEST(AmpState, ActiveAmpKeepsAValueThatAlreadySelectsTheOption) {
    const AmpParamModel model = memoryTestModel();
    const int packaged = model.groupIndexByKey("com.v");
    const std::string text = R"({"packages":[{"package_id":"com.v","switches":{"voice":"mid","boost":"on"}}]})";
    AmpMemory memory;
    float values[4] = {0.26f, 0.1f, 0.7f, 0.7f};
    readAmpStateJson(model, 5, text, kPackaged, nullptr, values, memory, nullptr);
    EXPECT_EQ(values[0], 0.26f);
    EXPECT_EQ(values[1], 0.33333334f);
    EXPECT_EQ(values[2], 0.7f);   // no such switch: the restored value stays
    // The memory receives the final values, including those of positions without a switch.
    EXPECT_EQ(groupSwitch(memory, packaged, 0), 0.26f);
    EXPECT_EQ(groupSwitch(memory, packaged, 2), 0.7f);
}

// Before version 5 the package text is not read, as the saved "high" (2/3) shows by appearing
// nowhere in the results for voice. Positions come from the legacy option numbers if given,
// otherwise from the active amp's defaults.
TEST(AmpState, VersionsUpTo4UseLegacyOptionsOrDefaults) {
    const AmpParamModel model = memoryTestModel();
    const int packaged = model.groupIndexByKey("com.v");
    const std::string ignored = R"({"packages":[{"package_id":"com.v","switches":{"voice":"high"}}]})";
    struct Case {
        int version;
        int slot;
        bool legacy;
        float want[4];
    };
    // Legacy option 2 becomes 2/3 though the amp has no third switch. With slot -1 no amp is
    // active, yet the legacy numbers still reach the values; plexi_clean has no switches and gives
    // zeros.
    const Case cases[] = {
        {4, kPackaged, true, {1.0f, 0.0f, 0.6666667f, 0.0f}},   // legacy 5 is capped at 3; -1 takes the default
        {4, kPackaged, false, {0.33333334f, 0.0f, 0.0f, 0.0f}},
        {3, kClean, false, {0.0f, 0.0f, 0.0f, 0.0f}},
        {2, -1, true, {1.0f, 0.0f, 0.6666667f, 0.0f}},
    };
    // One number per switch value; -1 means that nothing was stored for it.
    const int legacy[4] = {5, 0, 2, -1};
    for (const auto& c : cases) {
        AmpMemory memory;
        float values[4] = {0.9f, 0.9f, 0.9f, 0.9f};
        readAmpStateJson(model, c.version, ignored, c.slot, c.legacy ? legacy : nullptr, values, memory, nullptr);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(values[j], c.want[j]) << "version " << c.version << " switch " << j;
        // Legacy positions reach the package amp's memory only when that amp is the active one;
        // otherwise it holds its default, 1/3.
        const float stored = groupSwitch(memory, packaged, 0);
        EXPECT_EQ(stored, c.slot == kPackaged ? c.want[0] : 0.33333334f) << c.version;
    }
}

// The package id is the part of the channel id before the slash; without a slash, or with nothing
// before it, the label is empty. Among several carried entries for one package the last version
// wins, and without a version the id stands alone.
TEST(AmpState, MissingPackageLabel) {
    const std::string carried =
        R"([{"package_id":"com.a","version":"1.0"},{"package_id":"com.b"},{"package_id":"com.a","version":"1.2"}])";
    struct Case {
        const char* id;
        std::string carried;
        const char* label;
    };
    const Case cases[] = {
        {"plexi_lead", carried, ""},
        {"/lead", carried, ""},
        {"com.a/lead", carried, "com.a 1.2"},
        {"com.b/lead", carried, "com.b"},
        {"com.c/lead", carried, "com.c"},
        {"com.a/lead", "", "com.a"},
        {"com.a/lead", "not json", "com.a"},
        // A member of another type ends the search with what was found.
        {"com.a/lead", R"([{"package_id":"com.a","version":"1.0"},{"package_id":3},{"package_id":"com.a","version":"2"}])",
         "com.a 1.0"},
        {"com.a/lead", R"([{"package_id":"com.a","version":4}])", "com.a"},
    };
    for (const auto& c : cases) EXPECT_EQ(missingPackageLabel(c.id, c.carried), c.label) << c.id << " " << c.carried;
}

// Covers the writer and the reader of the message, then the reader's handling of partly usable
// messages.
TEST(AmpState, AmpMemoryMessage) {
    const AmpParamModel model = memoryTestModel();
    std::array<float, 12> lead{};
    for (int k = 0; k < 12; ++k) lead[static_cast<std::size_t>(k)] = 0.05f * k;
    const std::string text = writeAmpMemoryMessage({{"plexi_lead", lead}}, "plexi_clean");
    EXPECT_EQ(json::parse(text)["target"], "plexi_clean");

    AmpMemory memory;
    // 0.9 differs from the numbers in the messages, so an untouched knob can be told from a
    // written one.
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 12; ++k) setSlotKnob(memory, s, k, 0.9f);
    std::string target;
    ASSERT_TRUE(applyAmpMemoryMessage(model, text, kClean, memory, &target));
    EXPECT_EQ(target, "plexi_clean");
    EXPECT_EQ(slotKnob(memory, 1, 11), 0.55f);

    // A bad element does not spoil its list: "x" and null become 0.5 and do not keep the old 0.9.
    // A 13th value is ignored, but a list shorter than 12 is skipped as a whole. An unknown
    // channel does not make the message fail.
    const std::string mixed = R"({"channels":{
        "plexi_clean":[0,0,0,0,0,0,0,0,0,0,0,0],
        "com.v/main":[0.1,"x",0.3,null,0,0,0,0,0,0,0,0,0.7],
        "plexi_lead":[0.2,0.2,0.2,0.2,0.2,0.2,0.2,0.2,0.2,0.2,0.2],
        "nobody":[1,1,1,1,1,1,1,1,1,1,1,1]},"target":"com.v/main"})";
    ASSERT_TRUE(applyAmpMemoryMessage(model, mixed, kClean, memory, nullptr));
    EXPECT_EQ(slotKnob(memory, kClean, 0), 0.9f);   // the current slot lives in the parameters
    EXPECT_EQ(slotKnob(memory, kPackaged, 0), 0.1f);
    EXPECT_EQ(slotKnob(memory, kPackaged, 1), 0.5f);
    EXPECT_EQ(slotKnob(memory, kPackaged, 3), 0.5f);
    EXPECT_EQ(slotKnob(memory, 1, 0), 0.0f);        // 11 values: ignored

    // Without an object under "channels" the message is refused.
    for (const char* bad : {"", "[]", R"({"channels":[]})"}) EXPECT_FALSE(applyAmpMemoryMessage(model, bad, 0, memory, nullptr)) << bad;
}

}  // namespace
