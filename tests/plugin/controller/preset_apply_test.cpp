// Applying a read preset: the order the host and the processor see, what is
// forced and what is skipped, the chain and user IR steps and their
// warnings, and the amp channel change inside an apply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/library/file_ref.h"
#include "tests/dsp/ir/wav_fixture.h"
#include "tests/plugin/controller/chain_test_support.h"
#include "tests/plugin/controller/preset_apply_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using OlvarenVesh::PresetLoad;
using vesh::test::editsOf;

namespace {

class PresetApply : public vesh::test::PresetApplyTest {
protected:
    // Writes below the library folder that the fixture sets through the environment, so a
    // reference to the file can also be found by its place there.
    std::filesystem::path writeCapture(const std::string& name) {
        return dir.write("library/Captures/" + name, vesh::test::linearCapture(48000.0));
    }
    nlohmann::json refOf(const std::filesystem::path& file) {
        return OlvarenVesh::fileRefToJson(OlvarenVesh::makeFileRef(OlvarenVesh::kLibraryCaptures, file, false));
    }
    std::filesystem::path writeWav(const std::string& name) {
        namespace wav = vesh::test::wav;
        const wav::Bytes bytes = wav::file(wav::Format{}, wav::pcm16({0.5, 0.25, 0.0, 0.0}));
        return dir.write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// 302 to 313 are the twelve knobs and 314 to 317 the four switches. An apply with a matched amp
// sends all sixteen, changed or not.
std::vector<ParamID> ampKnobsAndSwitches() {
    std::vector<ParamID> ids;
    for (ParamID id = 302; id <= 317; ++id) ids.push_back(id);
    return ids;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST_F(PresetApply, RunsInOneFixedOrderForHostAndProcessor) {
    const auto capture = writeCapture("a.nam");
    const auto ir = writeWav("room.wav");
    PresetLoad load = currentLoad();
    // These values are exact in float. The lead row repeats 0.25, 0.3125, 0.375, 0.4375, so a knob
    // swapped with its neighbour shows up.
    std::array<float, 12> clean{}, lead{};
    clean.fill(0.125f);
    for (int k = 0; k < 12; ++k) lead[static_cast<std::size_t>(k)] = 0.25f + 0.0625f * static_cast<float>(k % 4);
    load.state.ampKnobMemory[0] = clean;
    load.state.ampKnobMemory[1] = lead;
    load.state.usedAmpChannels = {false, true, false};
    // The load holds the channel twice and both must agree: here as index 1, and in parameter 300,
    // which has 31 steps, as 1/31.
    load.ampChannel = 1;
    load.state.values[300] = 1.0 / 31.0;
    for (int k = 0; k < 12; ++k) load.state.values[302 + static_cast<ParamID>(k)] = lead[static_cast<std::size_t>(k)];
    // Moves to the other half of the range, so the value surely differs from the current one and
    // its edit is sent.
    load.state.values[200] = controller->getParamNormalized(200) > 0.5 ? 0.25 : 0.75;
    load.state.captureFiles[0] = refOf(capture);
    load.state.chainOrder = {0};
    load.state.userIrPaths[1] = ir.string();
    // Taken before the apply: a new slot and a new order together must raise the revision by one
    // only.
    const int revision = controller->chain().chainRevision;

    EXPECT_TRUE(apply(load).empty());

    std::vector<ParamID> params = {200};
    for (ParamID id : ampKnobsAndSwitches()) params.push_back(id);
    // The processor gets the preset and the amp memory before any edit, and the channel comes
    // before the knobs that depend on it. "restart 20" is kParamValuesChanged plus
    // kParamTitlesChanged (4 + 16) and falls between the begin and the perform of 300. "restart 8"
    // is kLatencyChanged.
    const std::vector<std::string> expected = concat({
        {"group start", "msg VeshPresetLoad", "msg VeshAmpMemory"},
        // Clean to Lead retitles the knobs and changes their ranges.
        {"begin 300", "restart 20", "perform 300", "end 300"},
        editsOf(params),
        // The chain: slot, order, then the latency of the new capture.
        {"msg VeshChainSlot", "dirty 1", "msg VeshChainOrder", "dirty 1", "restart 8"},
        {"msg VeshUserIrPath", "dirty 1"},
        {"group finish", "dirty 1"},
    });
    EXPECT_EQ(log, expected);

    EXPECT_EQ(controller->currentAmpChannel(), 1);
    EXPECT_FALSE(controller->presets().applyingPreset);
    EXPECT_EQ(controller->chain().chainRevision, revision + 1);
    EXPECT_EQ(controller->chain().chainOrder, std::vector<int>{0});
    EXPECT_EQ(controller->library().userIrPaths[1], ir.string());
    for (int k = 0; k < 12; ++k) {
        EXPECT_FLOAT_EQ(controller->getParamNormalized(302 + static_cast<ParamID>(k)), lead[static_cast<std::size_t>(k)]);
        EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(controller->amp().ampMemory, 0, k), 0.125f) << "the channel not shown";
    }
    EXPECT_EQ(controller->amp().usedChannels, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(sequence->performed.at(300), 1.0 / 31.0);
}

// A handler without IComponentHandler2 gets the same edits, no group edit
// and no setDirty; a preset equal to the sound sends only what is forced.
TEST_F(PresetApply, EqualSoundSendsTheAmpEditsOnly) {
    struct Case {
        bool handler2;
        std::vector<std::string> log;
    };
    const std::vector<std::string> edits = editsOf(ampKnobsAndSwitches());
    // The order of the rows matters: the second swaps in the plain handler, and nothing puts the
    // sequence handler back within this test.
    const std::vector<Case> cases = {
        {true, concat({{"group start", "msg VeshPresetLoad", "msg VeshAmpMemory"}, edits, {"group finish", "dirty 1"}})},
        {false, {"msg VeshPresetLoad", "msg VeshAmpMemory"}},
    };
    for (const Case& c : cases) {
        IPtr<vesh::test::PlainHandler> plain = owned(new vesh::test::PlainHandler());
        // From here the shared log holds only what the peer receives, so the edits are read from
        // the plain handler's own calls.
        if (!c.handler2) controller->setComponentHandler(plain);
        clearLog();
        EXPECT_TRUE(apply(currentLoad()).empty());
        EXPECT_EQ(log, c.log) << c.handler2;
        if (!c.handler2) {
            std::vector<std::string> calls;
            for (const auto& call : plain->calls) calls.push_back(call.kind + " " + std::to_string(call.id));
            EXPECT_EQ(calls, edits);
        }
    }
}

TEST_F(PresetApply, AmpNotInstalledLeavesTheChannelAndKnobsAlone) {
    PresetLoad load = currentLoad();
    load.ampMatched = false;
    load.ampChannel = -1;
    load.ampChannelsRead.clear();
    // Names another channel, which must not be applied while the amp is unmatched: no edit of 300
    // may appear in the log.
    load.state.values[300] = 2.0 / 31.0;
    const double knob = controller->getParamNormalized(303);
    // Knob 303 is made to differ and is still sent, but alone. The forced run over 302 to 317
    // needs a matched amp.
    load.state.values[303] = knob > 0.5 ? 0.25 : 0.75;
    const float remembered = OlvarenVesh::slotKnob(controller->amp().ampMemory, 2, 0);
    load.state.ampKnobMemory[2].fill(0.875f);

    apply(load);

    EXPECT_EQ(log, concat({{"group start", "msg VeshPresetLoad"}, editsOf({303}), {"group finish", "dirty 1"}}));
    EXPECT_EQ(controller->currentAmpChannel(), 0);
    EXPECT_EQ(OlvarenVesh::slotKnob(controller->amp().ampMemory, 2, 0), remembered);
}

TEST_F(PresetApply, AmpMemoryPayloadNamesTheChannelsRead) {
    PresetLoad load = currentLoad();
    load.state.ampKnobMemory[0].fill(0.25f);
    load.state.ampKnobMemory[1].fill(0.5f);
    // Row 2 is filled but not listed as read below, so 0.75 must not turn up in the payload.
    load.state.ampKnobMemory[2].fill(0.75f);
    // Out of the rows or the catalogue: left out.
    load.ampChannelsRead = {1, 0, 7, -1};
    load.ampChannel = 1;
    load.state.values[300] = 1.0 / 31.0;

    apply(load);

    const auto sent = peer->named("VeshAmpMemory");
    ASSERT_EQ(sent.size(), 1u);
    auto row = [](const char* v) {
        std::string out = "[";
        for (int k = 0; k < 12; ++k) out += (k ? "," : "") + std::string(v);
        return out + "]";
    };
    // Channels are keyed by name, not by number, and one_Clean comes first although the list read
    // is 1, 0. The target is the name of channel 1.
    EXPECT_EQ(sent[0].json,
              R"({"channels":{"one_Clean":)" + row("0.25") + R"(,"one_Lead":)" + row("0.5") + R"(},"target":"one_Lead"})");
}

TEST_F(PresetApply, ChannelChangeKeepsTheDormantAmpOnlyDuringAnApply) {
    struct Case {
        const char* label;
        bool byPreset;
        bool kept;
    };
    const Case cases[] = {{"preset apply", true, true}, {"user's pick", false, false}};
    for (const Case& c : cases) {
        controller->presets().dormantAmp = {{"amp_id", "ghost"}};
        controller->presets().missingAmp = "Ghost";
        controller->presets().presetNotes = {"Ghost not installed"};
        // Picks a channel other than the current one, so both rows make a real change: 0 to 2 by
        // the preset, then 2 to 1 by the user.
        const int target = controller->currentAmpChannel() == 2 ? 1 : 2;
        if (c.byPreset) {
            PresetLoad load = currentLoad();
            load.ampChannel = target;
            load.state.values[300] = target / 31.0;
            apply(load);
        } else {
            controller->selectAmpChannel(target);
        }
        EXPECT_EQ(controller->currentAmpChannel(), target) << c.label;
        EXPECT_EQ(controller->presets().dormantAmp.is_null(), !c.kept) << c.label;
        EXPECT_EQ(controller->presets().missingAmp.empty(), !c.kept) << c.label;
        EXPECT_EQ(controller->presets().presetNotes.empty(), !c.kept) << c.label;
    }
}

TEST_F(PresetApply, SameCaptureIsNotReloadedAndKeepsItsNote) {
    const auto capture = writeCapture("a.nam");
    controller->chain().chainSlotFiles[0] = OlvarenVesh::makeFileRef(OlvarenVesh::kLibraryCaptures, capture, false);
    // Serves as a marker: loading the file again from its own path would reset this to empty.
    controller->chain().chainSlotRecords[0].relinked = "library";
    controller->chain().chainOrder = {0};
    PresetLoad load = currentLoad();
    ASSERT_TRUE(load.state.captureFiles[0].is_object());

    apply(load);

    EXPECT_TRUE(peer->named("VeshChainSlot").empty());
    EXPECT_TRUE(peer->named("VeshChainOrder").empty());
    EXPECT_EQ(controller->chain().chainSlotRecords[0].relinked, "library");
}

TEST_F(PresetApply, CaptureSlotsAreResolvedOrKeptWithAWarning) {
    const auto first = writeCapture("a.nam");
    const auto moved = writeCapture("b.nam");
    const std::string gone = (dir / "gone" / "x.nam").string();
    PresetLoad load = currentLoad();
    load.state.captureFiles[0] = refOf(first);
    // Moved since the preset was saved; found by its place in the library.
    load.state.captureFiles[1] = {{"path", (dir / "old" / "b.nam").string()}, {"rel", "b.nam"}, {"name", "b.nam"}};
    // Without a "rel" there is no place in the library to try, and the path does not exist, so
    // this slot stays unresolved.
    load.state.captureFiles[2] = {{"path", gone}, {"name", "x.nam"}};
    // Outside 0-7, duplicates and the empty slot 3 are dropped.
    load.state.chainOrder = {9, 1, 0, 1, -1, 3, 2};

    const auto warnings = apply(load);

    // The text counts slots from 1, so slot 2 is "NAM 3". Only the unresolved capture warns; the
    // one found again in the library does not.
    EXPECT_EQ(warnings, std::vector<std::string>{"NAM 3: capture 'x.nam' not found -- kept in the chain, it plays nothing"});
    std::vector<Steinberg::int64> slots;
    for (const auto& r : peer->named("VeshChainSlot")) slots.push_back(r.slot);
    EXPECT_EQ(slots, (std::vector<Steinberg::int64>{0, 1, 2}));
    EXPECT_EQ(controller->chain().chainSlotFiles[1].path, moved.string());
    EXPECT_EQ(controller->chain().chainSlotRecords[1].relinked, "library");
    EXPECT_EQ(controller->chain().chainSlotRecords[0].relinked, "") << "found at its path";
    EXPECT_EQ(controller->chain().chainSlotFiles[2].path, gone) << "the reference stays";
    EXPECT_FALSE(controller->chain().chainSlotRecords[2].valid);
    const auto order = peer->named("VeshChainOrder");
    ASSERT_EQ(order.size(), 1u);
    // From 9, 1, 0, 1, -1, 3, 2 the first 1 is kept and the second dropped. Slot 2 stays in the
    // order although its file is missing.
    EXPECT_EQ(order[0].json, "[1,0,2]");

    // The same order again sends nothing.
    clearLog();
    // The load now restates the result, unresolved slot 2 included, and even that one is not sent
    // again.
    apply(currentLoad());
    EXPECT_TRUE(peer->named("VeshChainOrder").empty());
    EXPECT_TRUE(peer->named("VeshChainSlot").empty());
}

TEST_F(PresetApply, UserIrThatFailsToLoadAddsAWarning) {
    const std::string path = (dir / "none" / "f.wav").string();
    std::string message;
    // Loading directly first yields the loader's own error text, which the warning must repeat in
    // brackets.
    ASSERT_FALSE(controller->loadUserIr(1, path, message));
    PresetLoad load = currentLoad();
    load.state.userIrPaths[1] = path;

    const auto warnings = apply(load);

    EXPECT_EQ(warnings, std::vector<std::string>{"Mic 2: user IR 'f.wav' not loaded (" + message + ")"});
    EXPECT_TRUE(peer->named("VeshUserIrPath").empty());
    EXPECT_EQ(controller->library().userIrPaths[1], "");
}

TEST_F(PresetApply, MarkChannelUsedGrowsTheList) {
    controller->amp().usedChannels = {true};
    controller->markChannelUsed(3);
    // Index 3 needs four entries: the gap at 1 and 2 is filled with false and the existing true
    // stays.
    EXPECT_EQ(controller->amp().usedChannels, (std::vector<bool>{true, false, false, true}));
    // A negative channel must neither grow the list nor index into it.
    controller->markChannelUsed(-1);
    EXPECT_EQ(controller->amp().usedChannels.size(), 4u);
}

}  // namespace
