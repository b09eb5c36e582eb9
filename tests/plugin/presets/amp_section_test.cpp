/*
 * Exercises reading a preset's amp section into a PresetLoad and writing it back from a
 * PresetState. The fixture has two amps over three channel slots: Duo with Clean and Lead, found
 * by package id, and Tweed, found by its older amp id. Reading fills normalized values (300
 * channel, 301 quality, 302 to 313 knobs, 314 to 317 switches), a row of remembered knobs per
 * channel and a flag per used channel. An amp that cannot be matched leaves these untouched; its
 * JSON is kept and takes the place of the written section.
 */
#include "plugin/presets/amp_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/presets/preset_sections.h"
#include "tests/plugin/presets/preset_test_context.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;

// Slot numbers of Duo's two channels. They index ampKnobMemory and usedAmpChannels, and parameter
// 300 stores slot / 31, so Lead is 1/31 there.
constexpr int kClean = 0;
constexpr int kLead = 1;

class AmpSection : public ::testing::Test {
protected:
    // Takes a new load for each call, so warnings and values from an earlier section in the same
    // test cannot mix with the next.
    PresetLoad read(const json& section) {
        PresetLoad load = ctx.freshLoad();
        readAmpSection(section, load, ctx.context);
        return load;
    }
    // at() throws for an id that the load does not hold, so a missing knob fails the test and is
    // not mistaken for zero.
    static double knob(const PresetLoad& load, int j) { return load.state.values.at(302 + j); }

    vesh::test::PresetTestContext ctx;
};

// The section has no "knobs", so Lead starts from its own defaults, gain 0.8 and bass 0.4, and its
// per_channel entry then raises presence to 0.9. Clean's entry goes into Clean's memory row and
// must not reach the live knobs.
TEST_F(AmpSection, SecondChannelTakesItsDefaultsAndItsOwnSettings) {
    const PresetLoad load = read(json::parse(R"({"package_id": "com.example.duo", "package_version": "2.0.1",
        "amp_name": "Duo", "channel": "lead", "quality": "hq",
        "per_channel": {"lead": {"presence": 0.9}, "clean": {"presence": 0.33, "gain": 0.01}}})"));
    EXPECT_TRUE(load.warnings.empty());
    EXPECT_TRUE(load.ampMatched);
    EXPECT_EQ(load.ampChannel, kLead);
    EXPECT_EQ(load.ampChannelsRead, (std::vector<std::int32_t>{kClean, kLead}));
    EXPECT_DOUBLE_EQ(load.state.values.at(300), 1.0 / 31.0);
    EXPECT_EQ(load.state.values.at(301), 1.0);
    EXPECT_FLOAT_EQ(knob(load, 0), 0.8f);
    EXPECT_FLOAT_EQ(knob(load, 1), 0.4f);
    EXPECT_FLOAT_EQ(knob(load, 2), 0.9f);
    // Positions beyond Duo's gain, bass and presence are put at 0.5, and the switch ids after
    // Voicing at 0.
    for (int j = 3; j < 12; ++j) EXPECT_EQ(knob(load, j), 0.5) << j;
    EXPECT_FLOAT_EQ(load.state.values.at(314), 1.0f / 3.0f);  // the default option
    for (std::uint32_t id = 315; id <= 317; ++id) EXPECT_EQ(load.state.values.at(id), 0.0) << id;
    // Lead counts as used because it is the loaded channel, Clean because per_channel has an entry
    // for it. Slot 2 belongs to Tweed and stays unused.
    EXPECT_EQ(load.state.usedAmpChannels, (std::vector<bool>{true, true, false}));
    const auto& clean = load.state.ampKnobMemory[kClean];
    EXPECT_FLOAT_EQ(clean[0], 0.01f);
    EXPECT_FLOAT_EQ(clean[2], 0.33f);
    EXPECT_EQ(load.state.ampKnobMemory[2][0], 0.5f);  // another amp's row stays
}

// Knob names are matched loosely: "Drive" reaches gain, "pres" reaches presence, and case does not
// matter. Numbers are clamped to 0..1.
TEST_F(AmpSection, KnobsMatchByCanonicalNameAndClamp) {
    struct Case {
        const char* knobs;
        int knob;
        double expected;
    };
    // Where the expected value is 0.2 or 0.6 the knob keeps Clean's default: a number given as
    // text, a name Duo does not have, and an array in place of the object are ignored.
    const Case cases[] = {
        {R"({"Drive": 0.7})", 0, 0.7},
        {R"({"gain": 1.7})", 0, 1.0},
        {R"({"BASS": -1})", 1, 0.0},
        {R"({"gain": "0.7"})", 0, 0.2},
        {R"({"pres": 0.25})", 2, 0.25},
        {R"({"treble": 0.9})", 2, 0.6},
        {R"([0.9])", 0, 0.2},
    };
    for (const auto& c : cases) {
        json section = {{"package_id", "com.example.duo"}, {"channel", "clean"}};
        section["knobs"] = json::parse(c.knobs);
        const PresetLoad load = read(section);
        EXPECT_FLOAT_EQ(static_cast<float>(knob(load, c.knob)), static_cast<float>(c.expected)) << c.knobs;
        // The value must arrive twice, in the live parameter and in the loaded channel's memory
        // row, or switching channels and back would bring up another setting.
        EXPECT_FLOAT_EQ(load.state.ampKnobMemory[kClean][static_cast<std::size_t>(c.knob)],
                        static_cast<float>(c.expected))
            << c.knobs;
        // Loading a channel marks it as used even when none of the saved knobs applied.
        EXPECT_TRUE(load.state.usedAmpChannels[kClean]) << c.knobs;
    }
}

// Each problem adds one message and the amp still loads with a fallback, so ampMatched stays true
// in all rows.
TEST_F(AmpSection, WarningsAboutVersionChannelAndSwitches) {
    struct Case {
        const char* label;
        const char* installedVersion;
        const char* section;
        std::vector<std::string> warnings;
        int channel;
        double voicing;
    };
    // Only the major version counts: 2.3.0 against 2.0.1 is silent, against 3.0.0 it warns.
    // Channel and option names are compared exactly, so "Warm" is unknown although "warm" exists.
    // A channel that is absent or not text is reported as '', whereas an option that is not text
    // silently takes the default, and so does an unknown switch name such as "other".
    const Case cases[] = {
        {"minor version differs", "2.0.1",
         R"({"package_id": "com.example.duo", "package_version": "2.3.0", "channel": "clean"})", {}, kClean, 1.0 / 3},
        {"major version differs", "3.0.0",
         R"({"package_id": "com.example.duo", "package_version": "2.3.0", "channel": "clean"})",
         {"Saved with Duo 2.3.0, installed 3.0.0: knobs matched by id"}, kClean, 1.0 / 3},
        {"unknown channel", "2.0.1", R"({"package_id": "com.example.duo", "channel": "x"})",
         {"Channel 'x' is not in Duo: Clean loaded"}, kClean, 1.0 / 3},
        {"channel of another type", "2.0.1", R"({"package_id": "com.example.duo", "channel": 1})",
         {"Channel '' is not in Duo: Clean loaded"}, kClean, 1.0 / 3},
        {"full channel id is not the channel part", "2.0.1",
         R"({"package_id": "com.example.duo", "channel": "com.example.duo/lead"})",
         {"Channel 'com.example.duo/lead' is not in Duo: Clean loaded"}, kClean, 1.0 / 3},
        {"known option", "2.0.1",
         R"({"package_id": "com.example.duo", "channel": "lead", "switches": {"voicing": "warm"}})", {}, kLead,
         2.0 / 3},
        {"unknown option", "2.0.1",
         R"({"package_id": "com.example.duo", "channel": "lead", "switches": {"voicing": "loud", "other": "x"}})",
         {"Voicing: unknown option 'loud': Dark loaded"}, kLead, 1.0 / 3},
        {"option of another type", "2.0.1",
         R"({"package_id": "com.example.duo", "channel": "lead", "switches": {"voicing": 0}})", {}, kLead, 1.0 / 3},
        {"all three in order", "3.1",
         R"({"package_id": "com.example.duo", "package_version": "2", "switches": {"voicing": "Warm"}})",
         {"Saved with Duo 2, installed 3.1: knobs matched by id", "Channel '' is not in Duo: Clean loaded",
          "Voicing: unknown option 'Warm': Dark loaded"},
         kClean, 1.0 / 3},
    };
    for (const auto& c : cases) {
        // All rows share one context, so the installed version has to be set again for each of
        // them before reading.
        ctx.model.groups[static_cast<std::size_t>(ctx.model.groupIndexByKey("com.example.duo"))].version =
            c.installedVersion;
        const PresetLoad load = read(json::parse(c.section));
        EXPECT_EQ(load.warnings, c.warnings) << c.label;
        EXPECT_TRUE(load.ampMatched) << c.label;
        EXPECT_EQ(load.ampChannel, c.channel) << c.label;
        EXPECT_FLOAT_EQ(static_cast<float>(load.state.values.at(314)), static_cast<float>(c.voicing)) << c.label;
    }
}

// Without a package id the amp is looked up by amp_id, and package_version is then not compared:
// 9.9.9 causes no warning. The channel is given by its full id, and "volume" still finds the knob
// written as "Volume".
TEST_F(AmpSection, LegacyAmpIdFindsTheAmpByKeyWithoutVersionNote) {
    const PresetLoad load = read(json::parse(
        R"({"amp_id": "tweed", "package_version": "9.9.9", "channel": "tweed_normal", "quality": "eco",
            "knobs": {"volume": 0.25}})"));
    EXPECT_TRUE(load.warnings.empty());
    EXPECT_TRUE(load.ampMatched);
    EXPECT_EQ(load.ampChannel, 2);
    EXPECT_DOUBLE_EQ(load.state.values.at(300), 2.0 / 31.0);
    EXPECT_EQ(load.state.values.at(301), 0.0);
    EXPECT_FLOAT_EQ(knob(load, 0), 0.5f);
    EXPECT_FLOAT_EQ(knob(load, 1), 0.25f);
    // Tweed has no switches, so the four switch parameters are cleared.
    for (std::uint32_t id = 314; id <= 317; ++id) EXPECT_EQ(load.state.values.at(id), 0.0) << id;

    // An unknown quality text takes the registered default.
    const PresetLoad odd = read(json::parse(R"({"amp_id": "tweed", "channel": "tweed_normal", "quality": "HQ"})"));
    EXPECT_EQ(odd.state.values.at(301), 1.0);
}

// Reading must leave the current amp alone when the saved one is missing, and saving must give
// back the saved JSON, including members such as "extra" that the reader does not use.
TEST_F(AmpSection, MissingAmpIsKeptAndWrittenBackUnchanged) {
    struct Case {
        const char* label;
        const char* section;
        std::string amp;
    };
    // The label is the amp name plus the major version, so "name" and 2.3.0 give "name 2.x".
    // Without a name it is the package id, which also takes precedence over an amp_id that would
    // have matched.
    const Case cases[] = {
        {"other package", R"({"package_id": "com.other.amp", "package_version": "2.3.0", "amp_name": "name",
            "channel": "clean", "knobs": {"gain": 0.9}, "extra": [1, 2]})", "name 2.x"},
        {"no amp name", R"({"package_id": "com.other.amp", "channel": "clean"})", "com.other.amp"},
        {"package id wins over amp id", R"({"package_id": "com.other.amp", "amp_id": "tweed"})", "com.other.amp"},
        {"unknown key", R"({"amp_id": "plexi", "amp_name": "Plexi", "package_version": "10"})", "Plexi 10.x"},
    };
    for (const auto& c : cases) {
        const json section = json::parse(c.section);
        PresetLoad load = ctx.freshLoad();
        // Values unlike the defaults are planted first, so that a reader that resets parameters
        // would be caught as well as one that overwrites them.
        load.state.values[300] = 0.5;
        load.state.values[305] = 0.77;
        load.state.ampKnobMemory[kClean][0] = 0.11f;
        const PresetState before = load.state;
        readAmpSection(section, load, ctx.context);
        EXPECT_EQ(load.missingAmpLabel, c.amp) << c.label;
        const std::string warning = c.amp + " not installed: the amp settings are kept and saved back unchanged";
        EXPECT_EQ(load.warnings, std::vector<std::string>{warning}) << c.label;
        EXPECT_FALSE(load.ampMatched) << c.label;
        EXPECT_EQ(load.ampChannel, -1) << c.label;
        EXPECT_EQ(load.state.values, before.values) << c.label;
        EXPECT_EQ(load.state.ampKnobMemory, before.ampKnobMemory) << c.label;
        EXPECT_EQ(load.keptAmpSection, section) << c.label;
        // The state still describes a usable channel, yet the kept section has to win over one
        // built from these values.
        EXPECT_EQ(writePresetSections(load.state, ctx.context, load.keptAmpSection)["amp"], section) << c.label;
    }
}

TEST_F(AmpSection, AmpWhoseSlotsTheControllerDoesNotListIsNotInstalled) {
    // The context has to see this shortened list. An amp counts as installed only if its slots are
    // in the controller's list too, not just in the model.
    ctx.channels.pop_back();  // the model still has Tweed's slot 2
    const PresetLoad load = read(json::parse(R"({"amp_id": "tweed", "channel": "tweed_normal"})"));
    EXPECT_FALSE(load.ampMatched);
    EXPECT_EQ(load.missingAmpLabel, "tweed");
}

// gain and bass are shared by Duo's channels, so per_channel carries presence alone. Lead's
// remembered 0.1 and 0.2 are therefore left out and only its 0.3 is written.
TEST_F(AmpSection, WritesTheCurrentChannelAndTheUnsharedKnobsOfUsedChannels) {
    PresetState state;
    state.values[300] = 0.0;
    // 0.5 is the lowest value shown to be written as "hq"; the chain section's test covers 0.49,
    // which gives "eco".
    state.values[301] = 0.5;
    state.values[302] = 0.123456789;
    state.values[304] = 0.9;
    // 0.99 lies above warm's position of 2/3 and must still be written as the last option.
    state.values[314] = 0.99;
    state.ampKnobMemory.assign(3, {});
    state.ampKnobMemory[kLead] = {0.1f, 0.2f, 0.3f};
    // Clean is not flagged, but it is the current channel, so its entry is written from the live
    // value 0.9 and not from its empty memory row.
    state.usedAmpChannels = {false, true, false};
    EXPECT_EQ(writeAmpSection(state, ctx.context), json::parse(R"({
        "package_id": "com.example.duo", "package_version": "2.0.1", "amp_name": "Duo", "channel": "clean",
        "quality": "hq", "switches": {"voicing": "warm"},
        "knobs": {"gain": 0.123457, "bass": 0.5, "presence": 0.9},
        "per_channel": {"clean": {"presence": 0.9}, "lead": {"presence": 0.3}}})"));

    state.usedAmpChannels = {false, false, false};
    EXPECT_EQ(writeAmpSection(state, ctx.context)["per_channel"], json::parse(R"({"clean": {"presence": 0.9}})"));

    // All knobs shared: no "per_channel"; absent knobs sit in the middle.
    PresetState tweed;
    // Just the channel is set. Knobs that are absent are written as 0.5 and absent quality as
    // "eco", and an amp without a package is identified by amp_id with no version.
    tweed.values[300] = 2.0 / 31.0;
    EXPECT_EQ(writeAmpSection(tweed, ctx.context), json::parse(R"({
        "amp_id": "tweed", "amp_name": "Tweed", "channel": "tweed_normal", "quality": "eco", "switches": {},
        "knobs": {"Drive": 0.5, "Volume": 0.5}})"));
}

// Lead's knobs go through the live values, Clean's presence through per_channel. Clean's gain and
// bass are not checked, because shared knobs are not written per channel.
TEST_F(AmpSection, WrittenSectionReadsBackToTheSameKnobs) {
    PresetState state;
    state.values[300] = 1.0 / 31.0;
    state.values[302] = 0.25;
    state.values[303] = 0.75;
    state.values[304] = 0.125;
    // The switch travels as the option name "warm", so it returns as exactly 2/3 whatever nearby
    // value was stored.
    state.values[314] = 2.0 / 3.0;
    state.ampKnobMemory.assign(3, {});
    state.ampKnobMemory[kClean] = {0.2f, 0.5f, 0.65f};
    state.usedAmpChannels = {true, true, false};
    const PresetLoad load = read(writeAmpSection(state, ctx.context));
    EXPECT_TRUE(load.warnings.empty());
    EXPECT_EQ(load.ampChannel, kLead);
    for (std::uint32_t id : {302u, 303u, 304u}) EXPECT_FLOAT_EQ(load.state.values.at(id), state.values.at(id)) << id;
    EXPECT_FLOAT_EQ(load.state.values.at(314), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(load.state.ampKnobMemory[kClean][2], 0.65f);
    EXPECT_EQ(load.state.usedAmpChannels, (std::vector<bool>{true, true, false}));
}

// Value 1.0 stands for slot 31, but there are five channels, so the writer has to stop at index 4,
// "five_e".
TEST(AmpSectionWriting, ChannelValueIsCappedAtTheLastUsableChannel) {
    std::vector<vesh::ChannelInfo> channels;
    for (const char* id : {"five_a", "five_b", "five_c", "five_d", "five_e"}) {
        vesh::ChannelInfo info;
        info.channelId = id;
        info.knobs = {vesh::test::knob("gain", 0.5f)};
        channels.push_back(info);
    }
    AmpParamModel model = AmpParamModel::build(channels);
    PresetState defaults;
    AmpSectionContext context{channels, model, defaults};
    PresetState state;
    state.values[300] = 1.0;
    EXPECT_EQ(writeAmpSection(state, context)["channel"], "five_e");

    // The context was built before this edit and has to see it. A slot whose group does not exist
    // yields null, and the caller must then leave out "amp" entirely and not store a null.
    model.slots[4].group = 7;  // names no group
    EXPECT_TRUE(writeAmpSection(state, context).is_null());
    EXPECT_FALSE(writePresetSections(state, context, nullptr).contains("amp"));

    // With no channels there is no last slot to cap to, so the result must be null before any list
    // is indexed.
    std::vector<vesh::ChannelInfo> none;
    AmpSectionContext empty{none, model, defaults};
    EXPECT_TRUE(writeAmpSection(state, empty).is_null());
}

}  // namespace
