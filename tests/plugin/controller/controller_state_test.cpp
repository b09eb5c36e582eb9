/*
 * Saves and loads the controller's state through memory streams and checks both the bytes and the
 * fields they fill. A state is a 12-byte head, made of magic, version and text length as 32-bit
 * numbers, followed by a JSON object. The fixture's save returns such a block and loadJson wraps a
 * document in a valid head. fillPreset and presetIsReset work as a pair around a load: a damaged
 * body behind the right magic must clear the preset fields, while an unreadable head must leave
 * them alone.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/presets/preset_sections.h"
#include "tests/plugin/controller/state_test_support.h"
#include "tests/support/deep_json.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vesh::test::StateBytes;
using vesh::test::streamOf;

// Stored low byte first, the number gives the bytes G, R, V, O, the same 0x47 0x52 0x56 0x4F that
// the first test expects at the start of a saved state.
constexpr std::int32_t kMagic = ('O' << 24) | ('V' << 16) | ('R' << 8) | 'G';

class ControllerState : public vesh::test::StateTest {
protected:
    std::vector<char> save() {
        IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_EQ(state->getState(s.get()), kResultOk);
        return s->bytes();
    }
    tresult loadJson(const nlohmann::json& doc) {
        const std::string text = doc.dump();
        // text writes the length ahead of the characters, whereas raw, used for the damaged cases,
        // writes the characters alone. The temporary stream lives until the end of the statement,
        // long enough for setState to read it.
        return state->setState(streamOf(StateBytes().i32(kMagic).i32(2).text(text).b).get());
    }
    // Gives each field that presetIsReset looks at a non-default value. A field added to one of
    // the two belongs in the other as well, or a failed reset would go unnoticed.
    void fillPreset() {
        state->presets().presetName = "n";
        state->presets().presetCategory = "c";
        state->presets().presetPath = "/p";
        state->presets().presetDirtyFlag = true;
        state->presets().presetReference = {{"a", 1}};
        state->presets().dormantAmp = {{"b", 2}};
        state->presets().missingAmp = "m";
        state->presets().presetNotes = {"x"};
    }
    bool presetIsReset() {
        return state->presets().presetName.empty() && state->presets().presetCategory.empty() && state->presets().presetPath.empty() &&
               !state->presets().presetDirtyFlag && state->presets().presetReference.is_null() && state->presets().dormantAmp.is_null() &&
               state->presets().missingAmp.empty() && state->presets().presetNotes.empty();
    }
};

TEST_F(ControllerState, WritesMagicVersionAndSortedKeysAndReadsAnEmptyPresetBack) {
    fillPreset();
    state->presets().presetName.clear();
    state->presets().presetCategory.clear();
    state->presets().presetPath.clear();
    state->presets().presetDirtyFlag = false;
    state->presets().presetReference = nullptr;
    state->presets().dormantAmp = nullptr;
    state->presets().missingAmp.clear();
    state->presets().presetNotes.clear();
    const auto bytes = save();
    ASSERT_GE(bytes.size(), 12u);
    const unsigned char head[8] = {0x47, 0x52, 0x56, 0x4F, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, 8), 0);
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 8, 4);
    // The length counts only the JSON, not the 12 bytes of the head before it.
    ASSERT_EQ(static_cast<std::size_t>(length), bytes.size() - 12);
    const std::string text(bytes.data() + 12, bytes.size() - 12);
    const std::vector<std::string> keys = {"dirty",   "dormant_amp",        "missing", "notes",        "preset",
                                           "program", "reference",          "reference_revision", "ui",
                                           "used_channels"};
    // Each search starts just behind the previous hit, so the keys must appear in this order. The
    // closing quote and colon in the pattern keep "reference" from matching "reference_revision".
    std::size_t at = 0;
    for (const std::string& k : keys) {
        const std::size_t found = text.find("\"" + k + "\":", at);
        ASSERT_NE(found, std::string::npos) << k;
        at = found + 1;
    }

    // Filled again so that loading the empty preset has to clear the fields actively, not merely
    // find them empty.
    fillPreset();
    ASSERT_EQ(state->setState(streamOf(bytes).get()), kResultOk);
    EXPECT_TRUE(presetIsReset());
}

TEST_F(ControllerState, FramingFailures) {
    struct Case {
        const char* what;
        std::vector<char> bytes;
        tresult result;
        bool reset;
    };
    const std::string json = R"({"preset":{"name":"kept"}})";
    // The first five rows have a readable head but an unusable body: they answer kResultOk and
    // reset the preset. 8388609 is one byte over 8 MiB, and the short row promises 100 bytes while
    // only 26 follow. The last two fail in the head itself, which answers kResultFalse and changes
    // nothing.
    const Case cases[] = {
        {"length 0", StateBytes().i32(kMagic).i32(2).i32(0).b, kResultOk, true},
        {"length over 8 MiB", StateBytes().i32(kMagic).i32(2).i32(8388609).raw(json).b, kResultOk, true},
        {"short JSON", StateBytes().i32(kMagic).i32(2).i32(100).raw(json).b, kResultOk, true},
        {"not an object", StateBytes().i32(kMagic).i32(2).text("[1]").b, kResultOk, true},
        {"version 1", StateBytes().i32(kMagic).i32(1).text(json).b, kResultOk, true},
        {"wrong magic", StateBytes().i32(kMagic + 1).i32(2).text(json).b, kResultFalse, false},
        {"no version", StateBytes().i32(kMagic).b, kResultFalse, false},
    };
    for (const Case& c : cases) {
        fillPreset();
        // Not part of the reset: the index has to stay 7 in both outcomes.
        state->presets().programIndex = 7;
        EXPECT_EQ(state->setState(streamOf(c.bytes).get()), c.result) << c.what;
        EXPECT_EQ(presetIsReset(), c.reset) << c.what;
        if (!c.reset) EXPECT_EQ(state->presets().presetName, "n") << c.what;
        EXPECT_EQ(state->presets().programIndex, 7) << c.what;
    }
    EXPECT_EQ(state->setState(nullptr), kResultFalse);
}

TEST_F(ControllerState, ProgramOutOfRangeFollowsParameter102) {
    // The program list itself comes with the factory presets; a stand-in here.
    state->addListParameter("Program", 102, {"a", "b", "c"}, 0);
    state->programs = 3;
    EditController& base = *state;
    base.setParamNormalized(102, OlvarenVesh::indexToNormalized(2, 3));
    // With three programs the valid indexes are 0 to 2, so 5 is dropped and the index is taken
    // from parameter 102, which was just set to 2. The in-range 1 below moves the index and the
    // parameter together.
    ASSERT_EQ(loadJson({{"program", 5}}), kResultOk);
    EXPECT_DOUBLE_EQ(state->getParamNormalized(102), OlvarenVesh::indexToNormalized(2, 3));
    EXPECT_EQ(state->presets().programIndex, 2);

    ASSERT_EQ(loadJson({{"program", 1}}), kResultOk);
    EXPECT_EQ(state->presets().programIndex, 1);
    EXPECT_DOUBLE_EQ(state->getParamNormalized(102), OlvarenVesh::indexToNormalized(1, 3));

    // With no programs at all even index 0 is out of range, and -1 stands for no selection.
    state->programs = 0;
    ASSERT_EQ(loadJson({{"program", 0}}), kResultOk);
    EXPECT_EQ(state->presets().programIndex, -1);
}

TEST_F(ControllerState, ReferenceIsMigratedBelowRevisionFour) {
    const nlohmann::json reference = {{"cab", {{"x", 1}}}};
    // Without a reference_revision key the document counts as revision 3, so the migration runs
    // once and is recorded with that number.
    ASSERT_EQ(loadJson({{"reference", reference}}), kResultOk);
    EXPECT_EQ(state->migratedRevisions, std::vector<int>{3});
    EXPECT_EQ(state->presets().presetReference["migrated_from"], 3);

    state->migratedRevisions.clear();
    ASSERT_EQ(loadJson({{"reference", reference}, {"reference_revision", 4}}), kResultOk);
    EXPECT_TRUE(state->migratedRevisions.empty());
    EXPECT_EQ(state->presets().presetReference, reference);

    // A reference that is not an object is dropped, and the load itself still succeeds.
    ASSERT_EQ(loadJson({{"reference", "text"}}), kResultOk);
    EXPECT_TRUE(state->presets().presetReference.is_null());
}

TEST_F(ControllerState, UsedChannelsSkipUninstalledIdsAndMarkTheRemembered) {
    state->amp().rememberedAmpChannel = 2;
    // "gone" matches no installed channel and 5 is not a string, so both are skipped. "one_Clean"
    // marks index 0, and the remembered channel 2 is marked although the list does not name it,
    // which gives true, false, true.
    ASSERT_EQ(loadJson({{"used_channels", {"gone", "one_Clean", 5}}}), kResultOk);
    EXPECT_EQ(state->amp().usedChannels, (std::vector<bool>{true, false, true}));

    const auto bytes = save();
    const nlohmann::json doc = nlohmann::json::parse(std::string(bytes.data() + 12, bytes.size() - 12));
    EXPECT_EQ(doc["used_channels"], (nlohmann::json{"one_Clean", "two_Solo"}));

    ASSERT_EQ(loadJson({{"used_channels", "none"}}), kResultOk);
    EXPECT_EQ(state->amp().usedChannels, (std::vector<bool>{true, false, true})) << "not an array: left alone";
}

// A project file whose reference or dormant amp nests 100,000 deep is
// refused as a damaged document, not kept and written out again.
TEST_F(ControllerState, DeeplyNestedSectionsAreRefused) {
    const std::string deep = vesh::test::nestedArrays(vesh::test::kOverflowDepth);
    for (const char* key : {"reference", "dormant_amp"}) {
        fillPreset();
        const std::string text = R"({"preset": {"name": "kept"}, ")" + std::string(key) + R"(": {"x": )" + deep + "}}";
        ASSERT_EQ(state->setState(streamOf(StateBytes().i32(kMagic).i32(2).text(text).b).get()), kResultOk) << key;
        EXPECT_TRUE(presetIsReset()) << key;
        // The brackets of a kept section alone would take about 200,000 bytes, so a small state
        // proves that it was not written out again.
        EXPECT_LT(save().size(), 4096u) << key;
    }
}

// Sections taken from a large preset file would make a state the reader
// refuses as a whole; they are left out so the rest of it survives.
TEST_F(ControllerState, SectionsBeyondTheReadersLimitAreLeftOut) {
    fillPreset();
    // 8 shifted by 20 is 8,388,608 characters, so the string alone uses up the whole limit and the
    // quotes and keys around it go beyond it.
    state->presets().presetReference = {{"big", std::string(8u << 20, 'r')}};
    const auto bytes = save();
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 8, 4);
    EXPECT_LE(length, 8388608);
    // Cleared so that the "n" checked below can only come from the stream.
    state->presets().presetName.clear();
    ASSERT_EQ(state->setState(streamOf(bytes).get()), kResultOk);
    EXPECT_EQ(state->presets().presetName, "n");
    EXPECT_TRUE(state->presets().presetReference.is_null());
    // The dormant amp is small, yet it is left out together with the reference.
    EXPECT_TRUE(state->presets().dormantAmp.is_null());
}

TEST_F(ControllerState, MissingNeedsADormantAmp) {
    // The name of a missing amp is kept only together with the amp's dormant settings. Here those
    // are null, so the name is dropped.
    ASSERT_EQ(loadJson({{"missing", "Big Amp"}, {"dormant_amp", nullptr}}), kResultOk);
    EXPECT_TRUE(state->presets().missingAmp.empty());
    // The number among the notes is skipped and its neighbours are kept in order.
    ASSERT_EQ(loadJson({{"missing", "Big Amp"}, {"dormant_amp", {{"amp", "big"}}}, {"notes", {"a", 1, "b"}},
                        {"dirty", true}}),
              kResultOk);
    EXPECT_EQ(state->presets().missingAmp, "Big Amp");
    EXPECT_EQ(state->presets().presetNotes, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(state->presets().presetDirtyFlag);
}

TEST_F(ControllerState, FactoryEntryIsRebuiltOnlyInsideTheFactoryFolder) {
    const std::filesystem::path root = dir / "factory";
    std::filesystem::create_directories(root / "Clean");
    std::ofstream(root / "Clean" / "a.veshpreset") << "{}";
    // The files outside the folder really exist, so a path leading to them is refused for where it
    // points and not because nothing is there. The link below lies inside the folder but resolves
    // to the outside.
    std::ofstream(dir / "x") << "{}";
    std::ofstream(dir / "out.veshpreset") << "{}";
    std::filesystem::create_symlink(dir / "out.veshpreset", root / "Clean" / "link.veshpreset");
    state->factoryRoot = root;

    struct Case {
        std::string factory;
        bool rebuilt;
    };
    const Case cases[] = {
        {"Clean/a.veshpreset", true},  {"Clean/missing.veshpreset", false}, {"../x", false},
        {(dir / "x").string(), false}, {"Clean/../../x", false},
        // Inside the folder, but not as a plain category/file text.
        {"Clean/../Clean/a.veshpreset", false}, {(root / "Clean" / "a.veshpreset").string(), false},
        {"Clean/link.veshpreset", false},
    };
    for (const Case& c : cases) {
        // Only the path depends on the factory entry; the name is loaded in each case.
        // "Clean/a.veshpreset" is joined to the current root and replaces the old path, and a
        // refused entry leaves "/old/a.veshpreset" standing.
        ASSERT_EQ(loadJson({{"preset", {{"name", "A"}, {"path", "/old/a.veshpreset"}, {"factory", c.factory}}}}),
                  kResultOk);
        EXPECT_EQ(state->presets().presetName, "A");
        EXPECT_EQ(state->presets().presetPath, c.rebuilt ? (root / "Clean" / "a.veshpreset").string() : "/old/a.veshpreset")
            << c.factory;
    }

    state->presets().presetPath = (root / "Clean" / "a.veshpreset").string();
    const auto bytes = save();
    const nlohmann::json doc = nlohmann::json::parse(std::string(bytes.data() + 12, bytes.size() - 12));
    EXPECT_EQ(doc["preset"]["factory"], "Clean/a.veshpreset");
    // Saving applies the same limits: a file outside the folder, or a link leading out of it, gets
    // no factory entry.
    for (const std::filesystem::path& file : {dir / "x", root / "Clean" / "link.veshpreset"}) {
        state->presets().presetPath = file.string();
        const auto outside = save();
        EXPECT_FALSE(nlohmann::json::parse(std::string(outside.data() + 12, outside.size() - 12))["preset"].contains(
            "factory"))
            << file;
    }
}

TEST_F(ControllerState, OlderReferenceIsMigratedByTheCabRules) {
    state->stubMigration = false;
    const nlohmann::json reference = nlohmann::json::parse(R"({"cab": {"mic1": {"pack": "Main", "position": "Cap",
        "distance_in": 0.5, "preamp": "Clean", "level": 0.5, "x": 1}}})");
    ASSERT_EQ(loadJson({{"reference", reference}}), kResultOk);
    // Refers into the stored document, so it must not be used after the next load replaces that
    // document.
    const nlohmann::json& mic = state->presets().presetReference["cab"]["mic1"];
    EXPECT_TRUE(mic.contains("offset_in")) << mic;
    EXPECT_FALSE(mic.contains("x")) << mic;

    // The same reference marked as revision 4 is taken unchanged, including the "x" that the
    // migration removed.
    ASSERT_EQ(loadJson({{"reference", reference}, {"reference_revision", 4}}), kResultOk);
    EXPECT_EQ(state->presets().presetReference, reference);
}

TEST_F(ControllerState, DirtyTellsWhetherTheSoundLeftItsReference) {
    // Reads the flag from the saved document, where it reflects the current sound at the time of
    // saving.
    auto savedDirty = [&] {
        const auto bytes = save();
        return nlohmann::json::parse(std::string(bytes.data() + 12, bytes.size() - 12))["dirty"];
    };
    state->presets().presetName = "p";
    // The reference is captured from the sound as it is now, so the first save finds no
    // difference.
    state->presets().presetReference = OlvarenVesh::writePresetSections(state->presets().capturePresetState(), state->presets().ampSectionContext(),
                                                              nullptr);
    EXPECT_EQ(savedDirty(), false);
    // Picks whichever value lies on the other side of the middle, so the parameter moves by at
    // least 0.25 whatever its default is.
    state->setParamNormalized(200, state->getParamNormalized(200) > 0.5 ? 0.25 : 0.75);
    EXPECT_EQ(savedDirty(), true);
}

}  // namespace
