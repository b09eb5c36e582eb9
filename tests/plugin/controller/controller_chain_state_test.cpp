// The chain status views, the chain restore and the latency rule of the
// edit controller, against a recording host and a feed the test fills.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "plugin/chain/capture_metadata.h"
#include "plugin/state/processor_state_codec.h"
#include "sdk/vst3/helpers/bstreamer.h"
#include "sdk/vst3/helpers/string_convert.h"
#include "sdk/vst3/host/memory_stream.h"
#include "tests/plugin/controller/chain_test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;
using vesh::test::ChainRig;
using vesh::test::keysOf;
using vesh::test::linearCapture;

namespace {

using Keys = std::vector<std::string>;

// Listed in alphabetical order, because nlohmann::json iterates an object's keys sorted. The same
// list holds with and without a linked feed.
const Keys kStateKeys = {"ampBypass", "cpu", "hostRate", "linked", "max", "ok", "order", "rev", "slots"};
// The keys of a slot without a file while no feed is linked; a linked feed adds three more.
const Keys kEmptySlotKeys = {"bypass", "inChain", "loaded", "position", "slot"};

// Counts restarts whose flags are exactly kLatencyChanged; one combined with other flags is not
// counted.
int restarts(const Host::ComponentHandler& handler) {
    int n = 0;
    for (const auto& c : handler.calls())
        if (c.kind == Host::HandlerCall::kRestartComponent && c.flags == kLatencyChanged) ++n;
    return n;
}

// Puts a file into a slot as a restored state would, without any message.
void placeRestored(ChainRig& rig, const std::vector<std::pair<int, std::filesystem::path>>& files,
                   const std::vector<int>& order) {
    // Starts with eight nulls, which restore as empty slots, and then replaces those named in
    // files. The order is passed separately, so a test can leave a filled slot out of the chain.
    json slots = json::array();
    for (int s = 0; s < 8; ++s) slots.push_back(nullptr);
    for (const auto& [slot, path] : files)
        slots[static_cast<std::size_t>(slot)] =
            OlvarenVesh::fileRefToJson(OlvarenVesh::makeFileRef(OlvarenVesh::kLibraryCaptures, path, false));
    rig.controller->restoreChainState(
        OlvarenVesh::decodeStateTail(9, {{"chain", {{"slots", slots}, {"order", order}}}}));
}

}  // namespace

// Without a feed the views keep their shape but carry no measurements: the host rate is 0, cpu is
// null and the slots lack the live keys.
TEST(ChainState, UnlinkedViewsReportNoLiveFigures) {
    ChainRig rig;
    const auto file = rig.dir.write("a44.nam", linearCapture(44100));
    placeRestored(rig, {{2, file}}, {2});

    const json state = rig.controller->chain().chainState();
    EXPECT_EQ(keysOf(state), kStateKeys);
    EXPECT_EQ(state["linked"], false);
    EXPECT_EQ(state["hostRate"], 0.0);
    EXPECT_TRUE(state["cpu"].is_null());
    EXPECT_EQ(state["max"], 8);
    EXPECT_EQ(state["order"], json({2}));
    ASSERT_EQ(state["slots"].size(), 8u);
    for (const json& slot : state["slots"]) {
        EXPECT_FALSE(slot.contains("state") || slot.contains("playing") || slot.contains("cpu")) << slot.dump();
        // The host rate is unknown here, so even a 44.1 kHz capture reports no latency.
        if (slot["loaded"] == true) EXPECT_EQ(slot["latency"], 0);
        else EXPECT_EQ(keysOf(slot), kEmptySlotKeys);
    }
    EXPECT_EQ(state["slots"][2]["position"], 0);

    const json levels = rig.controller->chain().chainLevels();
    // The levels shrink to two keys while unlinked, and the revision matches the one in the state,
    // so a reader can tell from it when to fetch the state again.
    EXPECT_EQ(keysOf(levels), (Keys{"linked", "rev"}));
    EXPECT_EQ(levels["linked"], false);
    EXPECT_EQ(levels["rev"], state["rev"]);
    // While neither feed nor key is known, the processor is asked for its key.
    int hellos = 0;
    // The recorder was not cleared, so this counts all requests since the rig connected.
    for (const auto& r : rig.peer->received) hellos += r.id == "VeshTunerHello";
    EXPECT_EQ(hellos, 2);
}

// Fills the feed by hand, as the processor would, and checks that both views pass its figures on.
TEST(ChainState, LinkedViewsReadTheFeed) {
    ChainRig rig;
    const auto file = rig.dir.write("a44.nam", linearCapture(44100));
    placeRestored(rig, {{1, file}}, {1});
    auto feed = rig.link();
    feed->sampleRate.store(48000.0);
    // State code 2 shows up as "ready" and code 1 in the next line as "loading"; 3.5 is the cpu
    // figure of slot 1.
    feed->storeSlotMeter(1, 2, true, true, 3.5f);
    feed->storeSlotMeter(4, 1, false, false, 0.0f);
    // 500 + 16 * 1 is 516, the bypass of slot 1; 327 in the next line is the amp bypass.
    rig.controller->setParamNormalized(500 + 16 * 1, 1.0);
    rig.controller->setParamNormalized(327, 1.0);

    json state = rig.controller->chain().chainState();
    EXPECT_EQ(keysOf(state), kStateKeys);
    EXPECT_EQ(state["linked"], true);
    EXPECT_EQ(state["hostRate"], 48000.0);
    EXPECT_TRUE(state["cpu"].is_null()) << "no measurement published yet";
    EXPECT_EQ(state["ampBypass"], true);
    const json& loaded = state["slots"][1];
    EXPECT_EQ(keysOf(loaded), (Keys{"bypass", "cpu", "error", "file", "inChain", "info", "latency", "loaded",
                                    "missing", "playing", "position", "ref", "relinked", "slot", "state", "valid"}));
    EXPECT_EQ(loaded["state"], "ready");
    EXPECT_EQ(loaded["playing"], true);
    EXPECT_EQ(loaded["cpu"], 3.5);
    EXPECT_EQ(loaded["bypass"], true);
    EXPECT_EQ(loaded["file"], "a44.nam");
    // Needs the 48000 stored in the feed above: with an unknown host rate the figure would be 0.
    EXPECT_GT(loaded["latency"].get<int>(), 0) << "a 44.1 kHz capture runs through a bridge at 48 kHz";
    // Slot 4 holds no file in the controller, so this state comes from the feed alone.
    EXPECT_EQ(state["slots"][4]["state"], "loading");
    // An empty slot gains "cpu", "playing" and "state" once a feed is linked, but none of the file
    // keys.
    EXPECT_EQ(keysOf(state["slots"][0]), (Keys{"bypass", "cpu", "inChain", "loaded", "playing", "position", "slot",
                                               "state"}));

    // Until the totals are stored the state shows null for cpu; from then on it is an object with
    // both figures.
    feed->storeMeterTotals(12.0f, 20.0f);
    state = rig.controller->chain().chainState();
    EXPECT_EQ(state["cpu"], json({{"chain", 12.0}, {"plugin", 20.0}}));

    feed->inputPeak.store(0.5f);
    feed->outputPeak.store(1.0f);
    const json first = rig.controller->chain().chainLevels();
    EXPECT_EQ(keysOf(first), (Keys{"cpu", "in", "linked", "load", "out", "playing", "rev"}));
    // A peak of 0.5 is 20 * log10(0.5), about -6.02 dB, and a peak of 1.0 is 0 dB.
    EXPECT_NEAR(first["in"].get<double>(), -6.0206, 1e-3);
    EXPECT_NEAR(first["out"].get<double>(), 0.0, 1e-9);
    EXPECT_EQ(keysOf(first["cpu"]), (Keys{"chain", "plugin", "slots"}));
    EXPECT_EQ(first["cpu"]["slots"].size(), 8u);
    EXPECT_EQ(first["cpu"]["slots"][1], 3.5);
    EXPECT_EQ(first["playing"][1], true);
    EXPECT_EQ(first["load"][1], "ready");
    EXPECT_EQ(first["load"][0], "empty");
    // Reading the levels takes the peaks out of the feed. With nothing stored since the first
    // read, both sides fall to the floor of -100 dB, so two readers would take peaks from each
    // other.
    const json second = rig.controller->chain().chainLevels();
    EXPECT_EQ(second["in"], -100.0);
    EXPECT_EQ(second["out"], -100.0);
}

// Three files cover the variants of a loaded slot: one valid and inside the library, one
// unreadable as a capture, and one deleted after the restore.
TEST(ChainState, SlotObjectsFollowValidityAndLibraryPlace) {
    ChainRig rig;
    const auto inside = rig.library() / "Crunch.nam";
    rig.dir.write("lib/Captures/Crunch.nam", linearCapture(48000));
    const auto broken = rig.dir.write("broken.nam", "{not json");
    const auto gone = rig.dir.write("gone.nam", linearCapture(48000));
    placeRestored(rig, {{0, inside}, {1, broken}, {2, gone}}, {0, 1, 2});
    // Deleted only after the restore, so the inspection has already succeeded and just the later
    // look at the disk finds it gone.
    std::filesystem::remove(gone);

    const json slots = rig.controller->chain().chainState()["slots"];
    EXPECT_TRUE(slots[0].contains("info"));
    EXPECT_TRUE(slots[0].contains("meta")) << "the file lies in the library";
    // A library file with no stored entry shows the defaults: no favourite and no tags.
    EXPECT_EQ(slots[0]["meta"], json({{"fav", false}, {"tags", json::array()}}));
    EXPECT_FALSE(slots[0].contains("tone3000")) << "no source sidecar";
    EXPECT_EQ(slots[0]["info"]["variant"], "Linear");

    // The unreadable file keeps its slot, with an error text in place of "info". It lies outside
    // the library, so it has no "meta" either.
    EXPECT_EQ(slots[1]["valid"], false);
    EXPECT_FALSE(slots[1].contains("info"));
    EXPECT_FALSE(slots[1]["error"].get<std::string>().empty());
    EXPECT_FALSE(slots[1].contains("meta") || slots[1].contains("tone3000"));

    // "missing" reflects the disk at the time of the call, while "valid" and "error" come from the
    // restore. The two can therefore disagree, as here.
    EXPECT_EQ(slots[2]["missing"], true);
    EXPECT_EQ(slots[2]["error"], "");
    EXPECT_EQ(slots[2]["valid"], true) << "from the inspection at restore";
}

// Pins the exact key set, so a key added or dropped in the metadata fails here. The any-rate flag
// is set on purpose to show that it does not get in.
TEST(CaptureMetadata, HasTheTwentyKeysWithoutTheAnyRateFlag) {
    vesh::NamFileInfo info;
    info.name = "Lead";
    info.arbitraryRate = true;
    info.weightCount = 17;
    // The variant is passed in by the caller, separate from the file info.
    const json meta = OlvarenVesh::captureMetadataJson(info, "A1 Lite");
    EXPECT_EQ(keysOf(meta), (Keys{"architecture", "date", "gearMake", "gearModel", "gearType", "hasInputLevel",
                                  "hasLoudness", "hasOutputLevel", "inputLevelDbu", "loudness", "modeledBy", "name",
                                  "outputLevelDbu", "sampleRate", "sampleRateKnown", "slimmable", "toneType",
                                  "variant", "version", "weights"}));
    EXPECT_EQ(meta["variant"], "A1 Lite");
    EXPECT_EQ(meta["weights"], 17);
    // Must be a floating-point JSON number even for a whole value, so its type does not change
    // from file to file.
    EXPECT_TRUE(meta["sampleRate"].is_number_float());
    // 1e-5 is exactly the -100 dB floor. Zero gives the same floor, where the bare logarithm would
    // be minus infinity.
    EXPECT_EQ(OlvarenVesh::peakToDb(1e-5f), -100.0);
    EXPECT_EQ(OlvarenVesh::peakToDb(0.0f), -100.0);
    EXPECT_NEAR(OlvarenVesh::peakToDb(0.1f), -20.0, 1e-5);
    // A state code with no name of its own reads as "empty".
    EXPECT_STREQ(OlvarenVesh::slotStateName(7), "empty");
}

// Builds minimal captures with only the fields the classifier reads and checks the class name for
// each layout, including malformed ones.
TEST(CaptureSizeClass, ClassifiesByLayout) {
    auto wavenet = [](json layers) { return json{{"architecture", "WaveNet"}, {"config", {{"layers", layers}}}}.dump(); };
    // The dilation values are all 1, because their number is what matters to the classes and not
    // their size.
    auto layer = [](int channels, int dilations) {
        return json{{"channels", channels}, {"dilations", json(std::vector<int>(static_cast<std::size_t>(dilations), 1))}};
    };
    auto slimmable = [](json submodels) {
        return json{{"architecture", "SlimmableContainer"}, {"config", {{"submodels", submodels}}}}.dump();
    };
    // Kept as parsed JSON so it can be nested as a submodel in the container cases.
    const json a1 = json::parse(wavenet({layer(16, 10), layer(8, 10)}));
    struct Case {
        std::string text;
        std::string expected;
    };
    // Two layers of 10 dilations with 16 and 8 channels are A1 Standard, but 16 and 16 fall back
    // to plain WaveNet. One layer of 23 dilations is an A2 form, and with 22 it is not. A
    // container gets the family of its submodel without the size, so A1 Standard inside gives
    // "A1". A container in a container, or one with no usable submodel, gives "Slimmable". Text
    // without an architecture or without valid JSON gives an empty string.
    const Case cases[] = {
        {wavenet({layer(16, 10), layer(8, 10)}), "A1 Standard"},
        {wavenet({layer(16, 10), layer(16, 10)}), "WaveNet"},
        {wavenet({layer(4, 10), layer(2, 10)}), "A1 Nano"},
        {wavenet({layer(12, 10), layer(6, 10)}), "A1 Lite"},
        {wavenet({layer(8, 10), layer(4, 10)}), "A1 Feather"},
        {wavenet({layer(3, 23)}), "A2 Lite"},
        {wavenet({layer(8, 23)}), "A2 Full"},
        {wavenet({layer(5, 23)}), "A2"},
        {wavenet({layer(8, 22)}), "WaveNet"},
        {json{{"architecture", "WaveNet"}, {"config", json::object()}}.dump(), "WaveNet"},
        {json{{"architecture", "LSTM"}, {"config", json::object()}}.dump(), "LSTM"},
        {json{{"architecture", "LSTM"}}.dump(), "LSTM"},
        {slimmable({{{"max_value", 1.0}, {"model", a1}}}), "A1"},
        {slimmable({{{"model", json::parse(wavenet({layer(3, 23)}))}}}), "A2"},
        {slimmable({{{"model", {{"architecture", "LSTM"}}}}}), "LSTM"},
        {slimmable({{{"model", {{"config", json::object()}}}}}), "Slimmable"},
        {slimmable({{{"model", json::parse(slimmable({{{"model", a1}}}))}}}), "Slimmable"},
        {slimmable(json::array()), "Slimmable"},
        {json{{"config", {{"layers", json::array()}}}}.dump(), ""},
        {"[1, 2]", ""},
        {"{\"architecture\": ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OlvarenVesh::captureSizeClassOfText(c.text), c.expected) << c.text;
    // A fractional channel count is cut to 7, while a string counts as 0 even if it spells a
    // number.
    EXPECT_EQ(OlvarenVesh::layerChannels(json::array({{{"channels", 7.9}}}), 0), 7);
    EXPECT_EQ(OlvarenVesh::layerChannels(json::array({{{"channels", "7"}}}), 0), 0);
    // A layer that is not an object and an index past the end both count 0 dilations, so odd files
    // reach the fallback class and do not throw.
    EXPECT_EQ(OlvarenVesh::layerDilationCount(json::array({1}), 0), 0);
    EXPECT_EQ(OlvarenVesh::layerDilationCount(json::array(), 3), 0);
}

TEST(CaptureSizeClass, EveryTestCaptureGetsItsClass) {
    const std::string models = std::string(VESH_TESTDATA_DIR) + "/nam/models/";
    if (!std::filesystem::exists(models)) GTEST_SKIP() << "shared NAM test data not found at " << models;
    struct Case {
        const char* file;
        const char* expected;
    };
    // Pins the class of each shared capture. A WaveNet whose layout matches no known size keeps
    // its architecture name, as do the LSTM, ConvNet and Linear files.
    const Case cases[] = {
        {"core_A2.nam", "A2"},
        {"core_lstm.nam", "LSTM"},
        {"core_slimmable_container.nam", "A1"},
        {"core_slimmable_wavenet.nam", "WaveNet"},
        {"core_wavenet.nam", "WaveNet"},
        {"core_wavenet_a1_standard.nam", "A1 Standard"},
        {"core_wavenet_a2_max.nam", "WaveNet"},
        {"core_wavenet_condition_dsp.nam", "WaveNet"},
        {"synthetic_convnet_16ch_24blk_bn.nam", "ConvNet"},
        {"synthetic_lstm_lite_2x8.nam", "LSTM"},
        {"synthetic_lstm_standard_1x24.nam", "LSTM"},
        {"synthetic_wavenet_nano.nam", "A1 Nano"},
        {"trainer_identity_linear_1.nam", "Linear"},
        {"trainer_identity_linear_10.nam", "Linear"},
        {"trainer_identity_wavenet_minimal.nam", "WaveNet"},
        {"trainer_identity_wavenet_standard.nam", "A1 Standard"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OlvarenVesh::captureSizeClassOfText(vesh::test::readFile(models + c.file)), c.expected) << c.file;
}

// A restore takes at most eight slots, drops unusable order entries, and clears what was there
// when the tail has no usable chain.
TEST(ChainRestore, KeepsEightSlotsAndCleansTheOrder) {
    ChainRig rig;
    const auto a = rig.dir.write("a.nam", linearCapture(48000));
    json slots = json::array();
    // Nine entries, one more than there are slots. Entries 0 and 5 are then spoiled, and both must
    // come back as empty slots.
    for (int i = 0; i < 9; ++i) slots.push_back({{"path", a.string()}});
    slots[0] = "not an object";
    slots[5] = nullptr;
    const int revBefore = rig.controller->chain().chainRevision;
    rig.controller->restoreChainState(
        OlvarenVesh::decodeStateTail(9, {{"chain", {{"slots", slots}, {"order", {3, 3, 1, 9, 1.0, 5, "2", -1}}}}}));
    // From 3, 3, 1, 9, 1.0, 5, "2", -1 only 3 and 1 remain. The second 3 is a repeat, 9 and -1 are
    // out of range, 5 is an empty slot, and 1.0 and "2" add nothing. Slots 2, 4, 6 and 7 hold
    // files but are not added, unlike the members that setOrder appends.
    EXPECT_EQ(rig.controller->chain().chainOrder, (std::vector<int>{3, 1}));
    // One restore raises the revision once, however many slots it fills.
    EXPECT_EQ(rig.controller->chain().chainRevision, revBefore + 1);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(rig.controller->chain().chainSlotFiles[s].path.empty(), s == 0 || s == 5) << "slot " << s;
    EXPECT_TRUE(rig.controller->chain().chainSlotRecords[1].valid);
    EXPECT_EQ(rig.controller->chain().chainSlotRecords[1].variant, "Linear");
    EXPECT_TRUE(rig.peer->chainMessages().empty()) << "the processor restores itself";

    struct Case {
        const char* name;
        int version;
        json tail;
    };
    // The first case starts from the chain filled above and so shows that a restore clears old
    // slots. Version 7 reads "capture" only, so its well-formed "chain" is ignored.
    const Case empties[] = {
        {"tail not an object", 9, json::array()},
        {"no chain", 9, json::object()},
        {"chain not an object", 8, {{"chain", 3}}},
        {"v7 without capture", 7, {{"chain", {{"slots", slots}, {"order", {1}}}}}},
    };
    for (const auto& c : empties) {
        rig.controller->restoreChainState(OlvarenVesh::decodeStateTail(c.version, c.tail));
        EXPECT_TRUE(rig.controller->chain().chainOrder.empty()) << c.name;
        for (const auto& f : rig.controller->chain().chainSlotFiles) EXPECT_TRUE(f.path.empty()) << c.name;
    }
}

// Older states held one capture with its own parameters. The restore puts it into slot 0 and
// carries its values over to that slot's parameters.
TEST(ChainRestore, SingleCaptureOfVersionSevenBecomesSlotZero) {
    ChainRig rig;
    auto& c = *rig.controller;
    const auto a = rig.dir.write("old.nam", linearCapture(48000));
    // 318 is the old on switch. The values of 319, 325 and 324 must turn up in 501, 503 and 505,
    // so each is set away from its default.
    c.setParamNormalized(318, 1.0);
    c.setParamNormalized(319, 0.75);
    c.setParamNormalized(325, 1.0);
    c.setParamNormalized(324, 0.0);
    // Set to bypassed beforehand, so the 0.0 expected below can only come from the migration.
    c.setParamNormalized(500, 1.0);
    c.restoreChainState(OlvarenVesh::decodeStateTail(7, {{"capture", {{"path", a.string()}}}}));
    EXPECT_EQ(c.chain().chainOrder, (std::vector<int>{0}));
    EXPECT_EQ(c.chain().chainSlotFiles[0].path, a.string());
    EXPECT_EQ(c.getParamNormalized(500), 0.0) << "slot 0 plays";
    EXPECT_EQ(c.getParamNormalized(327), 1.0) << "the amp is bypassed";
    EXPECT_EQ(c.getParamNormalized(501), 0.75);
    EXPECT_EQ(c.getParamNormalized(503), 1.0);
    EXPECT_EQ(c.getParamNormalized(505), 0.0);

    // 0.4 is below the 0.5 threshold, so the old capture counts as off: slot 0 is bypassed and the
    // amp plays again.
    c.setParamNormalized(318, 0.4);
    c.chain().migrateSingleCapture(c.getParamNormalized(318) >= 0.5);
    EXPECT_EQ(c.getParamNormalized(500), 1.0);
    EXPECT_EQ(c.getParamNormalized(327), 0.0);

    // An empty reference changes no parameter and leaves the chain empty.
    c.setParamNormalized(318, 1.0);
    // A value the migration would overwrite with the 0.75 still in 319, so its survival shows that
    // nothing was copied.
    c.setParamNormalized(501, 0.2);
    // The path decides whether a reference is empty; a name alone does not fill the slot.
    c.restoreChainState(OlvarenVesh::decodeStateTail(7, {{"capture", {{"path", ""}, {"name", "x.nam"}}}}));
    EXPECT_TRUE(c.chain().chainOrder.empty());
    EXPECT_EQ(c.getParamNormalized(501), 0.2);
    EXPECT_EQ(c.getParamNormalized(500), 1.0);
}

// A stored path that no longer exists is looked up again by its library-relative path, and the
// slot then takes the path that was found.
TEST(ChainRestore, MovedFileIsFoundThroughTheLibrary) {
    ChainRig rig;
    rig.dir.write("lib/Captures/moved/Lead.nam", linearCapture(48000));
    rig.controller->restoreChainState(OlvarenVesh::decodeStateTail(
        9, {{"chain", {{"slots", {{{"path", "/nowhere/Lead.nam"}, {"rel", "moved/Lead.nam"}}}}, {"order", {0}}}}}));
    // The record notes how the file was found, so the view can tell a relinked file from one still
    // in its old place.
    EXPECT_EQ(rig.controller->chain().chainSlotFiles[0].path, (rig.library() / "moved/Lead.nam").string());
    EXPECT_EQ(rig.controller->chain().chainSlotRecords[0].relinked, "library");
    EXPECT_TRUE(rig.controller->chain().chainSlotRecords[0].valid);

    // Not found: the stored path stays, the record carries the reader's message.
    rig.controller->restoreChainState(
        OlvarenVesh::decodeStateTail(9, {{"chain", {{"slots", {{{"path", "/nowhere/Lost.nam"}}}}, {"order", {0}}}}}));
    EXPECT_EQ(rig.controller->chain().chainSlotFiles[0].path, "/nowhere/Lost.nam");
    EXPECT_EQ(rig.controller->chain().chainSlotRecords[0].error, "file not found");
    EXPECT_EQ(rig.controller->chain().chainSlotRecords[0].relinked, "");
    EXPECT_EQ(rig.controller->chain().chainState()["slots"][0]["missing"], true);
}

// The rate list decides when the host is asked to read the latency again: a load that changes it
// triggers one restart, a new order does not.
TEST(ChainLatency, RateListFollowsAmpAndCapturesOnly) {
    ChainRig rig;
    auto& c = *rig.controller;
    c.ampInstalled = false;
    // The first entry stands for the amp: 0 without an installed amp, 48000 with one.
    EXPECT_EQ(c.chain().chainModelRates(), (std::vector<double>{0.0}));
    c.ampInstalled = true;
    EXPECT_EQ(c.chain().chainModelRates(), (std::vector<double>{48000.0}));

    if (!vesh::test::haveWaveNetFixture()) GTEST_SKIP() << "shared NAM test data not found";
    // WaveNet captures are used because a Linear network runs at any rate and would not add its
    // own rate to the list.
    const auto a44 = rig.dir.write("a44.nam", vesh::test::wavenetCapture(44100));
    const auto a48 = rig.dir.write("a48.nam", vesh::test::wavenetCapture(48000));
    std::string error;
    ASSERT_TRUE(c.chain().loadChainSlot(a44.string(), -1, -1, &error)) << error;
    EXPECT_EQ(c.chain().chainRates, (std::vector<double>{48000.0, 44100.0}));
    rig.handler->clear();
    ASSERT_TRUE(c.chain().loadChainSlot(a48.string(), -1, -1, &error)) << error;
    // A second capture at 48000 still adds an entry, so equal rates are not merged and the longer
    // list causes the restart.
    EXPECT_EQ(c.chain().chainRates, (std::vector<double>{48000.0, 44100.0, 48000.0}));
    EXPECT_EQ(restarts(*rig.handler), 1);

    rig.handler->clear();
    // The move puts slot 1 first and setOrder puts it back. Neither changes the list, and the
    // explicit refresh after them finds nothing new either.
    c.veshChain("move", json::array({1, 0}));
    c.veshChain("setOrder", json::array({json::array({0, 1})}));
    c.refreshChainLatency();
    EXPECT_EQ(restarts(*rig.handler), 0);

    c.chain().chainSlotFiles[1].arbitrary_rate = true;
    // A capture that runs at any rate is entered as -1. Slot 1 now comes before the 44100 of slot
    // 0, because the entries after the amp's are in ascending order and not in slot order. That is
    // why reordering leaves the list equal.
    EXPECT_EQ(c.chain().chainModelRates(), (std::vector<double>{48000.0, -1.0, 44100.0}));
}

// Writes a whole version 9 component state by hand and reads it back through setComponentState.
// The fields must be written in exactly the order the reader expects.
TEST(ChainLatency, ComponentStateRestoresTheChainAndAsksForLatency) {
    ChainRig rig;
    const auto a = rig.dir.write("a44.nam", linearCapture(44100));
    IPtr<Host::MemoryStream> stream = owned(new Host::MemoryStream());
    {
        IBStreamer out(stream, kLittleEndian);
        out.writeInt32(('O' << 24) | ('V' << 16) | ('R' << 8) | '1');
        out.writeInt32(9);
        for (int i = 0; i < 6; ++i) out.writeInt32(0);  // channel id, IR 0, memory, amp state, IR 1, IR 2
        // Index 129 is the amp bypass and gets 1.0, which separates it from its neighbours at 0.5.
        // A shift by one value would show up in the check of 327 below.
        for (int i = 0; i < 204; ++i) out.writeFloat(i == 129 ? 1.0f : 0.5f);  // 327 is the 130th value
        const std::string tail =
            json{{"capture", nullptr},
                 {"chain", {{"order", {0}}, {"slots", {{{"path", a.string()}, {"sample_rate", 44100.0}}}}}}}
                .dump();
        out.writeInt32(('O' << 24) | ('V' << 16) | ('R' << 8) | 'L');
        // The JSON tail is stored after its own marker and its length in bytes, with no
        // terminator.
        out.writeInt32(static_cast<int32>(tail.size()));
        out.writeRaw(tail.data(), static_cast<TSize>(tail.size()));
    }
    // Writing left the position at the end, so reading without this would find no data.
    stream->rewind();
    rig.handler->clear();
    ASSERT_EQ(rig.controller->setComponentState(stream), kResultOk);
    EXPECT_EQ(rig.controller->chain().chainOrder, (std::vector<int>{0}));
    EXPECT_EQ(rig.controller->getParamNormalized(327), 1.0);
    EXPECT_EQ(rig.controller->getParamNormalized(501), 0.5);
    // Parameters and chain are both restored, but the host is asked just once for the new latency.
    EXPECT_EQ(restarts(*rig.handler), 1);
    EXPECT_TRUE(rig.peer->chainMessages().empty());

    // A wrong marker and a null stream are both refused before anything changes, so the chain from
    // the good state is still there afterwards.
    IPtr<Host::MemoryStream> wrong = owned(new Host::MemoryStream(std::vector<char>{'x', 'y', 'z', 'w'}));
    EXPECT_EQ(rig.controller->setComponentState(wrong), kResultFalse);
    EXPECT_EQ(rig.controller->setComponentState(nullptr), kResultFalse);
    EXPECT_EQ(rig.controller->chain().chainOrder, (std::vector<int>{0}));
}

// Switching the tuner on needs a feed to listen to. The settings go to the controller, to the feed
// and to the settings file together.
TEST(ChainTuner, OnNeedsTheFeedAndSettingsClampTheReference) {
    ChainRig rig;
    auto& c = *rig.controller;
    EXPECT_FALSE(c.setTunerActive(true)) << "no feed without the processor's key";
    EXPECT_FALSE(c.tuner().tunerActive);
    auto feed = rig.link();
    ASSERT_TRUE(c.setTunerActive(true));
    // Turning the tuner on raises the listening flag in the shared feed, which the processor side
    // can read, and starts the analyser.
    EXPECT_TRUE(feed->listening.load());
    EXPECT_TRUE(feed->mute.load()) << "mute defaults on";
    EXPECT_TRUE(c.tuner().tunerAnalyser.isRunning());

    struct Case {
        double in;
        double stored;
    };
    // The reference is limited to 415 to 466 Hz: 400 becomes 415, 500 becomes 466 and 442 stays.
    // NaN compares false with every bound and needs its own rule; it ends at 415.
    for (const Case& k : {Case{400.0, 415.0}, Case{500.0, 466.0}, Case{442.0, 442.0}, Case{NAN, 415.0}}) {
        c.setTunerSettings({k.in, false});
        EXPECT_EQ(c.tuner().tunerReferenceHz, k.stored) << k.in;
        // The file must hold the limited value and not the one passed in, or the next start would
        // read a reference out of range.
        EXPECT_EQ(OlvarenVesh::readTunerSettings(rig.dir / "settings.json").referenceHz, k.stored) << k.in;
    }
    // The second setting passed in the loop was false, and it reaches the running feed at once.
    EXPECT_FALSE(feed->mute.load());
    EXPECT_TRUE(c.setTunerActive(false));
    EXPECT_FALSE(feed->listening.load());
    EXPECT_FALSE(c.tuner().tunerAnalyser.isRunning());
}

TEST(ChainParameters, RegisteredWithDefaultsAndHiddenOldCapture) {
    ChainRig rig;
    auto& c = *rig.controller;
    struct Case {
        ParamID id;
        double def;
        int32 steps;
    };
    // Slot parameters have the id 500 + 16 * slot + offset, so 620 is offset 8 of slot 7, the last
    // slot. A step count of 0 means continuous, 1 a switch and 2 a list of three.
    const Case cases[] = {{500, 0.0, 1}, {501, 0.5, 0}, {503, 0.0, 2}, {505, 1.0, 1}, {620, 0.5, 0},
                          {318, 0.0, 1}, {325, 0.5, 2}, {324, 1.0, 1}, {327, 0.0, 1}};
    for (const auto& k : cases) {
        ParameterInfo info{};
        ASSERT_EQ(c.getParameterInfoByTag(k.id, info), kResultOk) << k.id;
        EXPECT_EQ(info.defaultNormalizedValue, k.def) << k.id;
        EXPECT_EQ(info.stepCount, k.steps) << k.id;
        // The ids of the old single capture stay registered, so older states and automation still
        // find them, but they are hidden and read-only. 327, the amp bypass, lies just outside
        // that range.
        const bool hidden = k.id >= 318 && k.id <= 326;
        // Hidden wins over the step count: 325 has two steps but must not carry the list flag.
        EXPECT_EQ(info.flags, hidden ? ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden
                                     : (k.steps == 2 ? ParameterInfo::kCanAutomate | ParameterInfo::kIsList
                                                     : ParameterInfo::kCanAutomate))
            << k.id;
    }
    ParameterInfo eq{};
    ASSERT_EQ(c.getParameterInfoByTag(521, eq), kResultOk);
    // 521 is offset 5 of slot 1. Titles count slots from 1, so it reads "NAM 2".
    EXPECT_EQ(Vst::StringConvert::toUtf8(eq.title), "NAM 2 EQ");
    // Offset 9 of slot 0 lies in the unused part of its block of 16 ids, where nothing is
    // registered.
    EXPECT_EQ(c.getParameterObject(509), nullptr);
}
