/*
 * Checks how the controller takes over a saved component state, and that it ends up with the same
 * parameter values as a processor reading the same bytes. A hand-built stream starts with head(),
 * goes on with floats in stateStreamOrder() order and may end with a JSON document from tail();
 * the pieces have to be appended in that order. The fixture's load() hands the bytes to the
 * controller, and the tests read back its parameters, amp, library and chain. For a comparison the
 * processor is given the same bytes through setState(), and expectProcessorValues() then goes
 * through the stream's ids.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/cab/packs/cab_legacy_migration.h"
#include "plugin/library/file_ref.h"
#include "plugin/library/library_folders.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "plugin/state/state_stream_layout.h"
#include "tests/plugin/controller/state_test_support.h"
#include "tests/plugin/processor/processor_test_support.h"
#include "tests/support/deep_json.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using OlvarenVesh::stateStreamOrder;
using vesh::test::StateBytes;
using vesh::test::streamOf;

// Writes the texts that the given version has, so the caller can append the values right after it.
// The three paths are not adjacent: the first follows the channel id from version 2 on, while the
// other two come after the amp state and exist from version 6 on. A version 4 head therefore ends
// with the empty text and drops ampState and irs[1], irs[2] without notice.
StateBytes head(std::int32_t version, const std::string& channel, const std::array<std::string, 3>& irs = {},
                const std::string& ampState = "") {
    StateBytes b;
    b.i32(OlvarenVesh::kStateMagic).i32(version).text(channel);
    if (version >= 2) b.text(irs[0]);
    if (version >= 3) b.text("");
    if (version >= 5) b.text(ampState);
    if (version >= 6) b.text(irs[1]).text(irs[2]);
    return b;
}

// Belongs after the last float. It appends to b itself and returns the same object, so a caller
// may ignore the result.
StateBytes& tail(StateBytes& b, const nlohmann::json& doc) {
    return b.i32(OlvarenVesh::kStateTailMagic).text(doc.dump());
}

class ComponentState : public vesh::test::StateTest {
protected:
    // The temporary from streamOf() lives until setComponentState() has returned, which keeps the
    // raw pointer valid during the call.
    tresult load(const std::vector<char>& bytes) { return state->setComponentState(streamOf(bytes).get()); }
    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After
    // a failed lookup the test goes on with whatever the zeroed info holds.
    double registeredDefault(ParamID id) {
        ParameterInfo info{};
        EXPECT_EQ(state->getParameterInfoByTag(id, info), kResultOk) << id;
        return info.defaultNormalizedValue;
    }
    // The controller stores doubles and the processor floats, so the controller's value is
    // narrowed before the comparison. A failure prints the id.
    void expectProcessorValues(OlvarenVesh::OlvarenVeshProcessor& processor) {
        for (std::int32_t id : stateStreamOrder())
            EXPECT_FLOAT_EQ(static_cast<float>(state->getParamNormalized(static_cast<ParamID>(id))),
                            processor.paramValue(id))
                << id;
    }
};

TEST_F(ComponentState, VersionNineLeavesTheSameValuesAsTheProcessor) {
    vesh::test::FakeWorld world;
    // Both sides need the same channel list and model, or the channel id in the head could lead
    // them to different channels.
    world.channels = state->channels;
    world.model = state->model;
    vesh::test::ProcessorHandle processor(world);
    ASSERT_EQ(processor.processor->initialize(processor.host->unknownCast()), kResultOk);

    StateBytes b = head(9, "two_Solo");
    const auto& order = stateStreamOrder();
    // 37 and 101 share no factor, so 101 values in a row are all different and a read shifted by
    // one place shows up. Index 1 gives 0.37, index 2 gives 0.74 and index 3 gives 111 % 101 = 10,
    // so 0.10. Index 7 would be 0.57 but carries the NaN.
    for (std::size_t i = 0; i < order.size(); ++i)
        b.f32(i == 7 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>((i * 37) % 101) / 100.0f);
    tail(b, nlohmann::json::object());

    EXPECT_EQ(state->countParamValues(), 204);
    ASSERT_EQ(processor.processor->setState(streamOf(b.b).get()), kResultOk);
    // The parameter first holds something else, so a NaN kept as "old value" shows.
    EditController& base = *state;
    base.setParamNormalized(static_cast<ParamID>(order[7]), 0.75);
    ASSERT_EQ(load(b.b), kResultOk);
    expectProcessorValues(*processor.processor);
    processor.processor->terminate();
}

// owned() takes over the reference that new created, so the stream is released on return; the
// bytes are returned by value and outlive it.
std::vector<char> processorBytes(OlvarenVesh::OlvarenVeshProcessor& processor) {
    IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
    EXPECT_EQ(processor.getState(s.get()), kResultOk);
    return s->bytes();
}

// A host may restore the processor before initialize or restart it after
// the restore; either way the processor keeps the memory of the channels not
// playing and the amp's switches, and agrees with the controller that read
// the same bytes.
TEST_F(ComponentState, ProcessorRestoredInAnyOrderAgreesWithTheController) {
    vesh::test::FakeWorld world;
    world.channels = state->channels;
    world.model = state->model;
    std::vector<char> bytes;
    {
        vesh::test::ProcessorHandle source(world);
        ASSERT_EQ(source.initialize(), kResultOk);
        // Sets knob 302 to 0.9 while the first channel is selected and then moves to index 2. From
        // there on the 0.9 has to come from the amp memory, which is what the slotKnob() check on
        // slot 0, knob 0 looks for.
        source->setParamValue(300, 0.0);
        source->switchAmpChannel();
        source->setParamValue(302, 0.9);
        source->setParamValue(300, OlvarenVesh::indexToNormalized(2, 32));
        source->switchAmpChannel();
        source->setParamValue(314, 1.0);
        bytes = processorBytes(*source.processor);
        source->terminate();
    }
    enum Step { restore, init, term };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // In the last case the bytes go into a processor that is already initialized, and they must
    // survive terminate and a second initialize.
    const Case cases[] = {
        {"initialize, setState", {init, restore}},
        {"setState, initialize", {restore, init}},
        {"setState, terminate, initialize", {init, restore, term, init}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::test::ProcessorHandle processor(world);
        for (Step step : c.steps) {
            const tresult result = step == restore ? processor->setState(streamOf(bytes).get())
                                   : step == init  ? processor.initialize()
                                                   : processor->terminate();
            ASSERT_EQ(result, kResultOk);
        }
        ASSERT_EQ(load(bytes), kResultOk);
        expectProcessorValues(*processor.processor);
        EXPECT_FLOAT_EQ(processor->paramValue(314), 1.0f);
        EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(processor->ampMemory(), 0, 0), 0.9f);
        EXPECT_EQ(processor->ampMemory().cells, state->amp().ampMemory.cells);
        // Saving again must give the same bytes, so neither the restore nor the order of the steps
        // may lose or change anything in the stream.
        EXPECT_EQ(processorBytes(*processor.processor), bytes);
        processor->terminate();
    }
}

// A tail nested 100,000 deep is refused as a damaged tail.
TEST_F(ComponentState, DeeplyNestedTailIsRefused) {
    StateBytes b = head(9, "two_Solo");
    for (int i = 0; i < 204; ++i) b.f32(0.5f);
    // Joined as text because tail() would need the whole nested document as a json object first.
    // The valid "order" stands before the deep part, so a reader that kept what it had parsed so
    // far would leave a 1 in chainOrder. The load itself still succeeds.
    const std::string tail = R"({"chain": {"order": [1], "deep": )" + vesh::test::nestedArrays(vesh::test::kOverflowDepth) + "}}";
    b.i32(OlvarenVesh::kStateTailMagic).text(tail);
    ASSERT_EQ(load(b.b), kResultOk);
    EXPECT_TRUE(state->chain().chainOrder.empty());
}

// Older streams go through the group defaults and the selector conversion
// of both microphones on each side; the two must still agree on every id.
TEST_F(ComponentState, OlderVersionsLeaveTheSameValuesAsTheProcessor) {
    vesh::test::FakeWorld world;
    world.channels = state->channels;
    world.model = state->model;
    const auto& order = stateStreamOrder();
    for (std::int32_t version : {5, 6, 7, 8}) {
        SCOPED_TRACE(version);
        vesh::test::ProcessorHandle processor(world);
        ASSERT_EQ(processor.processor->initialize(processor.host->unknownCast()), kResultOk);
        StateBytes b = head(version, "two_Solo");
        // The number of values depends on the version, and the loop writes exactly that many, so
        // the tail or the end of the stream follows directly.
        const int count = OlvarenVesh::processorStateValueCount(version);
        for (int i = 0; i < count; ++i) {
            // The added half puts a pack code in the middle of its sixteenth, away from rounding
            // at the edges: 3.5 / 16 = 0.21875 lies between 3 / 16 = 0.1875 and 4 / 16 = 0.25.
            const std::int32_t id = order[static_cast<std::size_t>(i)];
            // Pack codes 3 and 9 for the two microphones, so both rows convert.
            const float v = id == 401 ? 3.5f / 16.0f : id == 409 ? 9.5f / 16.0f
                                                                 : static_cast<float>((i * 37) % 101) / 100.0f;
            b.f32(i == 11 ? std::numeric_limits<float>::quiet_NaN() : v);
        }
        if (version >= 7) tail(b, nlohmann::json::object());

        ASSERT_EQ(processor.processor->setState(streamOf(b.b).get()), kResultOk);
        EditController& base = *state;
        // The controller is shared by all four versions, while each pass has a new processor.
        // Setting every id to 0.37 first removes what the last pass left, and an id that the load
        // fails to write keeps 0.37 and disagrees with the processor.
        for (std::int32_t id : order) base.setParamNormalized(static_cast<ParamID>(id), 0.37);
        ASSERT_EQ(load(b.b), kResultOk);
        expectProcessorValues(*processor.processor);
        processor.processor->terminate();
    }
}

TEST_F(ComponentState, VersionFiveTakesGroupDefaultsAndConvertsTheSelectors) {
    EditController& base = *state;
    // With 0.37 everywhere beforehand, the groups missing from the stream pass only if the load
    // writes their defaults.
    for (std::int32_t id : stateStreamOrder()) base.setParamNormalized(static_cast<ParamID>(id), 0.37);
    StateBytes b = head(5, "one_Clean");
    // Only the first 101 values arrive: the cabinet microphone and capture
    // groups are cut off and keep their defaults.
    const auto& order = stateStreamOrder();
    // Id 401 gets 0.5 / 16 = 0.03125, the middle of code 0; every other value that arrives is
    // 0.25.
    for (int i = 0; i < 101; ++i) b.f32(order[static_cast<std::size_t>(i)] == 401 ? 0.5f / 16.0f : 0.25f);
    ASSERT_EQ(load(b.b), kResultOk);

    for (std::int32_t id : order) {
        // The last range is eight blocks of 16 ids, of which the first nine count: 500 to 508 are
        // in, 509 to 515 are out, 516 is in again. Ids 409 to 413 lie inside the first range but
        // are not compared here, 409 being the second microphone's pack.
        const bool group = (id >= 406 && id <= 421) || (id >= 318 && id <= 327) || (id >= 422 && id <= 424) ||
                           (id >= 500 && id < 628 && (id - 500) % 16 <= 8);
        if (group && id != 409 && id != 410 && id != 411 && id != 412 && id != 413 && id != 426)
            EXPECT_DOUBLE_EQ(state->getParamNormalized(static_cast<ParamID>(id)), registeredDefault(static_cast<ParamID>(id)))
                << id;
    }
    // The pack of code 0 decides whether the old values play one file.
    vesh::dsp::CabSelectorValues expected{0.25f, 0.0f, 0.25f, 0.25f, 0.25f};
    vesh::dsp::CabSelectorValues converted{};
    // Four old values become five. If the migration returns false, the old ones stay as they are
    // and the added second entry is 0; if it returns true, its result replaces all five.
    if (vesh::dsp::migrateCabSelection(0, {0.25f, 0.25f, 0.25f, 0.25f}, converted)) expected = converted;
    // Listed in the order of CabSelectorValues, which is why 425 stands second and not last.
    const ParamID ids[5] = {402, 425, 403, 404, 405};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(state->getParamNormalized(ids[i])), expected[static_cast<std::size_t>(i)])
            << ids[i];
}

TEST_F(ComponentState, HeadFailuresChangeNothing) {
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    // The last case announces a text of 10 bytes but supplies 3, so the stream ends inside the
    // text.
    const Case cases[] = {
        {"wrong magic", StateBytes().i32(OlvarenVesh::kStateTailMagic).i32(9).text("").b},
        {"no version", StateBytes().i32(OlvarenVesh::kStateMagic).b},
        {"257-byte channel id", head(9, std::string(257, 'a')).b},
        {"4097-byte path", head(9, "", {std::string(4097, 'p'), "", ""}).b},
        {"short text", StateBytes().i32(OlvarenVesh::kStateMagic).i32(9).i32(10).raw("abc").b},
    };
    EditController& base = *state;
    // Marks one value each in the parameters, the amp and the library. They are set once for all
    // cases, so a change made by any refused stream shows.
    base.setParamNormalized(200, 0.61);
    state->amp().stateMissingPackage = "kept";
    state->library().userIrPaths[0] = "/kept.wav";
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.bytes), kResultFalse) << c.what;
        EXPECT_DOUBLE_EQ(state->getParamNormalized(200), 0.61) << c.what;
        EXPECT_EQ(state->amp().stateMissingPackage, "kept") << c.what;
        EXPECT_EQ(state->library().userIrPaths[0], "/kept.wav") << c.what;
    }
    EXPECT_EQ(state->setComponentState(nullptr), kResultFalse);
}

TEST_F(ComponentState, UserIrRecordsTakeTheHeadPathAndNoteARelink) {
    const std::filesystem::path irs = OlvarenVesh::libraryKindFolder(OlvarenVesh::kLibraryIrs);
    std::filesystem::create_directories(irs / "sub");
    // Each temporary ofstream closes at the end of its statement, so both files are on disk before
    // the load looks for them.
    std::ofstream(irs / "sub" / "moved.wav") << "RIFF";
    std::ofstream(irs / "here.wav") << "RIFF";

    StateBytes b = head(9, "one_Clean", {(irs / "here.wav").string(), "/nowhere/b.wav", "/gone/moved.wav"});
    for (std::size_t i = 0; i < stateStreamOrder().size(); ++i) b.f32(0.5f);
    // Records match the head's paths by position. Slot 0 has no record and an existing file. Slot
    // 1 is found nowhere, so the head's path wins over the record's while the other fields are
    // kept. Slot 2 is gone from its old place, but its rel leads to a file in the library folder.
    tail(b, {{"irs",
              {nullptr,
               {{"path", "/elsewhere/other.wav"}, {"rel", "x/b.wav"}, {"name", "b name"}, {"size", 12},
                {"sample_rate", 44100.0}, {"arbitrary_rate", true}},
               {{"path", "/gone/moved.wav"}, {"rel", "sub/moved.wav"}}}}});
    ASSERT_EQ(load(b.b), kResultOk);

    EXPECT_EQ(state->library().userIrPaths[0], (irs / "here.wav").string());
    EXPECT_EQ(state->library().userIrRelinkNotes[0], "");
    EXPECT_EQ(state->library().userIrRefs[0].name, "here.wav");

    const OlvarenVesh::FileRef& kept = state->library().userIrRefs[1];
    EXPECT_EQ(kept.path, "/nowhere/b.wav");
    EXPECT_EQ(kept.rel, "x/b.wav");
    EXPECT_EQ(kept.name, "b name");
    EXPECT_EQ(kept.size, 12);
    EXPECT_DOUBLE_EQ(kept.sample_rate, 44100.0);
    EXPECT_TRUE(kept.arbitrary_rate);
    EXPECT_EQ(state->library().userIrPaths[1], "/nowhere/b.wav");

    // Compared as paths and not as strings, so a different separator between "sub" and the file
    // name does not matter on Windows.
    EXPECT_EQ(std::filesystem::path(state->library().userIrPaths[2]), irs / "sub" / "moved.wav");
    EXPECT_EQ(state->library().userIrRelinkNotes[2], "library");
}

TEST_F(ComponentState, ModelChannelIdOfVersionFourPassesTheVariantsSwitches) {
    state->variantModelId = "legacy-model";
    state->variantChannel = 0;
    state->variantOptions = {0, -1, -1, -1};
    EditController& base = *state;
    // Starts at the opposite of the expected 0.0, so the check below fails if the variant's option
    // is not applied.
    base.setParamNormalized(314, 1.0);
    StateBytes b = head(4, "legacy-model");
    // Id 300 is given 0.9 although the model id stands for channel 0, so the check for index 0
    // shows that the id in the head decides.
    for (int i = 0; i < 129; ++i) b.f32(stateStreamOrder()[static_cast<std::size_t>(i)] == 300 ? 0.9f : 0.5f);
    ASSERT_EQ(load(b.b), kResultOk);
    EXPECT_DOUBLE_EQ(state->getParamNormalized(300), OlvarenVesh::indexToNormalized(0, 32));
    EXPECT_EQ(state->currentAmpChannel(), 0);
    EXPECT_EQ(state->amp().rememberedAmpChannel, 0);
    EXPECT_DOUBLE_EQ(state->getParamNormalized(314), 0.0) << "option 0 of the variant, not the default";
    EXPECT_TRUE(state->amp().stateMissingPackage.empty());
}

TEST_F(ComponentState, RestoredAmpIsRetitledAndMarkedUsedAndTheLatencyRechecked) {
    // A made-up rate makes the stored rates differ from the current ones, so the load has a change
    // to report. Clearing the handler drops earlier calls, so what is found below comes from the
    // load.
    state->chain().chainRates = {12345.0};
    handler->clear();
    StateBytes b = head(9, "two_Solo");
    for (std::size_t i = 0; i < stateStreamOrder().size(); ++i) b.f32(0.5f);
    ASSERT_EQ(load(b.b), kResultOk);
    EXPECT_EQ(state->currentAmpChannel(), 2);
    EXPECT_NE(title(302).find("Drive"), std::string::npos) << title(302);
    EXPECT_TRUE(state->amp().usedChannels[2]);
    bool retitled = false;
    // The flags are a bit set, so one restart call may carry both the title and the latency
    // change; each loop tests just its own bit.
    for (const auto& call : handler->calls())
        if (call.kind == Host::HandlerCall::kRestartComponent && (call.flags & kParamTitlesChanged)) retitled = true;
    EXPECT_TRUE(retitled);
    EXPECT_EQ(state->chain().chainRates, state->chain().chainModelRates());
    bool latency = false;
    for (const auto& call : handler->calls())
        if (call.kind == Host::HandlerCall::kRestartComponent && (call.flags & kLatencyChanged)) latency = true;
    EXPECT_TRUE(latency);
}

TEST_F(ComponentState, MissingPackageNamesTheVersionUntilAnInstalledChannelComes) {
    const std::string ampState = R"({"packages":[{"package_id":"pkg","version":"1.2.0","switches":{}}]})";
    StateBytes missing = head(9, "pkg/x", {}, ampState);
    for (std::size_t i = 0; i < stateStreamOrder().size(); ++i) missing.f32(0.5f);
    ASSERT_EQ(load(missing.b), kResultOk);
    EXPECT_EQ(state->amp().stateMissingPackage, "pkg 1.2.0");

    // Carries the same package list as before. Only the channel id differs, so an installed
    // channel must clear the message even though the list still names the package.
    StateBytes installed = head(9, "one_Lead", {}, ampState);
    for (std::size_t i = 0; i < stateStreamOrder().size(); ++i) installed.f32(0.5f);
    ASSERT_EQ(load(installed.b), kResultOk);
    EXPECT_TRUE(state->amp().stateMissingPackage.empty());
}

TEST_F(ComponentState, DefaultValuesAreTheRegisteredOnes) {
    for (std::int32_t id : stateStreamOrder()) {
        const auto it = state->defaultValues.find(static_cast<ParamID>(id));
        // An id in the stream order without a parameter object has no registered default to
        // compare with, so it is skipped. The iterator is not dereferenced until the check against
        // end() has passed.
        if (!state->getParameterObject(static_cast<ParamID>(id))) continue;
        ASSERT_NE(it, state->defaultValues.end()) << id;
        EXPECT_DOUBLE_EQ(it->second, registeredDefault(static_cast<ParamID>(id))) << id;
    }
}

}  // namespace
