// The chain dispatcher scripted against a recording host: every edit, group
// edit, dirty mark, restart and message with its attributes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/capture/capture_model.h"
#include "engine/capture/nam_file_info.h"
#include "plugin/library/library_meta.h"
#include "sdk/vst3/host/host_message.h"
#include "tests/plugin/controller/chain_test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;
using vesh::test::ChainRig;
using vesh::test::linearCapture;
using Kind = Host::HandlerCall::Kind;

namespace {

// With slot -1 the controller picks a slot, and with position -1 the capture goes to the end of
// the chain.
json load(ChainRig& rig, const std::string& path, int slot = -1, int position = -1) {
    return rig.controller->veshChain("load", json::array({path, slot, position}));
}

// Flattens each message to one line, such as "VeshChainSlot 0 {}" or "VeshChainOrder [1,5,3]"; the
// slot number appears only when the attribute was sent.
std::vector<std::string> messageIds(const ChainRig& rig) {
    std::vector<std::string> ids;
    for (const auto& r : rig.peer->chainMessages()) ids.push_back(r.id + (r.hasSlot ? " " + std::to_string(r.slot) : "") + " " + r.json);
    return ids;
}

int count(const Host::ComponentHandler& handler, Kind kind) {
    int n = 0;
    for (const auto& c : handler.calls()) n += c.kind == kind;
    return n;
}

}  // namespace

// Runs each rejected load through the same check: the reply carries the error and slot -1, while
// state, messages and handler calls stay as they were.
TEST(ChainCommands, LoadFailuresChangeNothing) {
    ChainRig rig;
    const auto good = rig.dir.write("good.nam", linearCapture(48000));
    const std::string notJson = "{\"version\": ";
    const std::string ampModel = json{{"version", "0.5.4"}, {"architecture", "WaveNet"},
                                      {"metadata", {{"vesh", json::object()}}}}.dump();
    // Valid JSON with a known architecture, but a receptive field of 4 with a single weight, so it
    // is refused when the network is built.
    const std::string unbuildable = json{{"version", "0.5.4"}, {"architecture", "Linear"},
                                         {"config", {{"receptive_field", 4}, {"bias", false}}},
                                         {"weights", {1.0}}, {"sample_rate", 48000}}.dump();
    // Takes the expected text from the inspector itself, so the reply must pass that message on
    // word for word. It also confirms that the inspector rejects the input.
    auto inspectorMessage = [](const std::string& text) {
        vesh::NamFileInfo info;
        std::string error;
        EXPECT_FALSE(vesh::inspectNamFile(text, &info, &error));
        return error;
    };
    std::string builderMessage;
    // Must run before the case table is filled, because the table copies builderMessage.
    ASSERT_EQ(vesh::CaptureModel::create(unbuildable, 48000.0, 64, 1.0f, &builderMessage), nullptr);

    // Slots 0..7 full for the all-in-use case; it comes last.
    struct Case {
        std::string name;
        std::string path;
        int slot;
        std::string error;
    };
    // The amp model case asks for slot 2 to show that a failed load answers -1 even when a slot
    // was named.
    const std::vector<Case> cases = {
        {"empty path", "", -1, "no file"},
        {"path too long", std::string(4097, 'a'), -1, "path too long"},
        {"missing file", (rig.dir / "none.nam").string(), -1, "file not found"},
        {"not JSON", rig.dir.write("bad.nam", notJson).string(), -1, inspectorMessage(notJson)},
        {"amp model", rig.dir.write("amp.nam", ampModel).string(), 2, inspectorMessage(ampModel)},
        {"does not build", rig.dir.write("broken.nam", unbuildable).string(), -1, builderMessage},
    };
    auto check = [&](const Case& c) {
        // The state includes the chain revision, so comparing it whole also catches a revision
        // that moved on a failed load.
        const json before = rig.controller->chain().chainState();
        const auto messages = rig.peer->chainMessages().size();
        const auto calls = rig.handler->calls().size();
        const json reply = load(rig, c.path, c.slot);
        EXPECT_EQ(reply["ok"], false) << c.name;
        EXPECT_EQ(reply["error"], c.error) << c.name;
        EXPECT_EQ(reply["slot"], -1) << c.name;
        EXPECT_EQ(reply["state"], before) << c.name;
        EXPECT_EQ(rig.peer->chainMessages().size(), messages) << c.name;
        EXPECT_EQ(rig.handler->calls().size(), calls) << c.name;
    };
    for (const auto& c : cases) check(c);
    // An empty message would let the "does not build" case pass without an explanation for the
    // user.
    EXPECT_FALSE(builderMessage.empty());

    // The same file may fill several slots. These loads change the state, so they have to follow
    // the cases above, which need free slots.
    for (int s = 0; s < 8; ++s) ASSERT_EQ(load(rig, good.string())["ok"], true) << s;
    check({"all in use", good.string(), -1, "all 8 NAM slots are in use -- remove one first"});
}

// Replacing the file of a slot that is in use swaps only the file: its place in the order and its
// parameter values survive.
TEST(ChainCommands, LoadIntoAnOccupiedSlotKeepsItsPlaceAndParameters) {
    ChainRig rig;
    const auto a = rig.dir.write("a.nam", linearCapture(48000));
    const auto b = rig.dir.write("b.nam", linearCapture(48000));
    ASSERT_EQ(load(rig, a.string(), 3)["slot"], 3);
    ASSERT_EQ(load(rig, a.string(), 1)["slot"], 1);
    // 3 * 16 + 501 is 549, a parameter of slot 3. The value 0.9 must outlive the second load,
    // where an empty slot would get its defaults back.
    rig.controller->setParamNormalized(3 * 16 + 501, 0.9);
    // Both recorders are cleared here so that the counts below cover the replacing load alone.
    rig.peer->received.clear();
    rig.handler->clear();

    const json reply = load(rig, b.string(), 3);
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["error"], "");
    EXPECT_EQ(reply["slot"], 3);
    EXPECT_EQ(rig.controller->chain().chainOrder, (std::vector<int>{3, 1}));
    EXPECT_EQ(rig.controller->chain().chainSlotFiles[3].name, "b.nam");
    EXPECT_EQ(rig.controller->getParamNormalized(3 * 16 + 501), 0.9);
    const auto messages = rig.peer->chainMessages();
    // The order did not change, so only the slot message goes out, and with it the single dirty
    // mark.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, "VeshChainSlot");
    EXPECT_EQ(messages[0].slot, 3);
    EXPECT_EQ(count(*rig.handler, Kind::kBeginEdit), 0);
    EXPECT_EQ(count(*rig.handler, Kind::kSetDirty), 1);
}

// Filling an empty slot puts its changed parameters back to their defaults. The edits are checked
// with a handler that supports groups and dirty marks and with one that has only the basic
// interface.
TEST(ChainCommands, LoadIntoAnEmptySlotResetsChangedParametersInAGroup) {
    for (bool withHandler2 : {true, false}) {
        ChainRig rig(withHandler2);
        // Written inside the library folder, so that the reference sent to the processor gets a
        // path relative to it.
        const auto a = rig.dir.write("lib/Captures/Lead.nam", linearCapture(48000));
        ASSERT_EQ(load(rig, a.string(), 4)["ok"], true);
        // Position 0 inserts slot 6 ahead of slot 4, giving the order 6, 4.
        ASSERT_EQ(load(rig, a.string(), 6, 0)["ok"], true);
        EXPECT_EQ(rig.controller->chain().chainOrder, (std::vector<int>{6, 4}));
        // Slot 6 has to be empty again, since a load into an occupied slot keeps its parameters.
        rig.controller->veshChain("remove", json::array({6}));
        // 500 + 16 * 6 + 1 is 597, and the next two lines set 601 and 602. The first two differ
        // from their defaults and get edits; 602 is off by only 1e-10 and gets none.
        rig.controller->setParamNormalized(500 + 16 * 6 + 1, 0.25);
        rig.controller->setParamNormalized(500 + 16 * 6 + 5, 0.0);
        rig.controller->setParamNormalized(500 + 16 * 6 + 6, 0.5 + 1e-10);  // within 1e-9 of its default
        rig.handler->clear();
        rig.plain->calls.clear();
        rig.peer->received.clear();

        // Position 99 lies past the end and is limited to it, so slot 6 lands behind slot 4.
        const json reply = load(rig, a.string(), 6, 99);
        ASSERT_EQ(reply["ok"], true);
        EXPECT_EQ(rig.controller->chain().chainOrder, (std::vector<int>{4, 6}));
        EXPECT_EQ(rig.controller->getParamNormalized(500 + 16 * 6 + 1), 0.5);
        EXPECT_EQ(rig.controller->getParamNormalized(500 + 16 * 6 + 5), 1.0);

        std::vector<std::string> edits;
        if (withHandler2) {
            for (const auto& c : rig.handler->calls()) {
                // Indexed by the numeric value of the call kind, so the names must stay in the
                // order of that enum.
                static const char* names[] = {"begin", "perform", "end", "restart", "dirty", "open", "group", "finish"};
                std::string line = names[c.kind];
                // Only begin, perform and end concern a parameter, so the other kinds are written
                // without an id.
                if (c.kind <= Kind::kEndEdit) line += " " + std::to_string(c.id);
                if (c.kind == Kind::kPerformEdit) line += " " + std::to_string(c.value);
                edits.push_back(line);
            }
            // The two dirty marks belong to the slot and order messages, sent while the group is
            // open. The restart comes after the group is finished.
            const std::vector<std::string> expected = {
                "group",     "begin 597", "perform 597 0.500000", "end 597", "begin 601", "perform 601 1.000000",
                "end 601",   "dirty",     "dirty",                "finish",  "restart"};
            EXPECT_EQ(edits, expected);
        } else {
            // This handler knows neither groups nor dirty marks, so just the edits and the restart
            // remain. PlainHandler notes a restart with id 0.
            for (const auto& c : rig.plain->calls) edits.push_back(c.kind + " " + std::to_string(c.id));
            EXPECT_EQ(edits, (std::vector<std::string>{"begin 597", "perform 597", "end 597", "begin 601",
                                                       "perform 601", "end 601", "restart 0"}));
        }

        const auto messages = rig.peer->chainMessages();
        ASSERT_EQ(messages.size(), 2u);
        // A load sends the slot reference first and the order second.
        EXPECT_EQ(messages[1].json, "[4,6]");
        const json ref = json::parse(messages[0].json);
        EXPECT_EQ(ref["rel"], "Lead.nam");
        // The hash covers the bytes of the file as written, so it can be recomputed from the same
        // text.
        EXPECT_EQ(ref["hash"], OlvarenVesh::contentHash(linearCapture(48000).data(), linearCapture(48000).size()));
        EXPECT_EQ(ref["sample_rate"], 48000.0);
        EXPECT_EQ(ref["arbitrary_rate"], true) << "a Linear network runs at any rate";
        EXPECT_EQ(reply["state"]["slots"][6]["info"]["variant"], "Linear");

        // The recent list holds the file once the library's recent list exists.
        const auto meta = vesh::test::readFile(rig.dir / "lib" / "Library" / "library.json");
        EXPECT_NE(meta.find("Lead.nam"), std::string::npos);
    }
}

// Walks one chain through remove, move and setOrder. Each step builds on the order the one before
// it left, so the steps cannot be rearranged.
TEST(ChainCommands, RemoveMoveAndSetOrder) {
    ChainRig rig;
    const auto a = rig.dir.write("a.nam", linearCapture(48000));
    for (int s : {1, 5, 3}) ASSERT_EQ(load(rig, a.string(), s)["ok"], true);
    auto& c = *rig.controller;
    ASSERT_EQ(c.chain().chainOrder, (std::vector<int>{1, 5, 3}));

    // Slots run from 0 to 7, so 8 is the first one out of range. The error reply still carries the
    // state.
    json reply = c.veshChain("remove", json::array({8}));
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "no such slot");
    EXPECT_TRUE(reply.contains("state"));

    rig.peer->received.clear();
    int rev = c.chain().chainRevision;
    // Removing an empty slot succeeds and still sends both messages and raises the revision. Here
    // the order goes first and the slot second, the reverse of a load.
    reply = c.veshChain("remove", json::array({0}));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(messageIds(rig), (std::vector<std::string>{"VeshChainOrder [1,5,3]", "VeshChainSlot 0 {}"}));
    EXPECT_EQ(c.chain().chainRevision, rev + 1);

    rig.peer->received.clear();
    rev = c.chain().chainRevision;
    // The arguments are the slot and its target index. Slot 5 already stands at index 1, so
    // nothing is sent and the revision stays.
    EXPECT_EQ(c.veshChain("move", json::array({5, 1}))["ok"], true);
    EXPECT_TRUE(rig.peer->chainMessages().empty()) << "already at index 1";
    EXPECT_EQ(c.chain().chainRevision, rev);
    // A slot outside the chain, a negative index and missing arguments all give the same error.
    for (const json& args : {json::array({0, 0}), json::array({5, -1}), json::array()}) {
        reply = c.veshChain("move", args);
        EXPECT_EQ(reply["error"], "not in the chain") << args.dump();
        EXPECT_TRUE(reply.contains("state"));
    }
    // Moving slot 3 to the front turns 1, 5, 3 into 3, 1, 5.
    EXPECT_EQ(c.veshChain("move", json::array({3, 0}))["ok"], true);
    EXPECT_EQ(c.chain().chainOrder, (std::vector<int>{3, 1, 5}));
    EXPECT_EQ(c.chain().chainRevision, rev + 1);

    c.veshChain("remove", json::array({3}));
    ASSERT_EQ(c.chain().chainOrder, (std::vector<int>{1, 5}));
    EXPECT_EQ(c.chain().chainSlotFiles[3].path, "");
    rig.peer->received.clear();
    rev = c.chain().chainRevision;
    // Only the first 5 is used: the repeat, the out-of-range 9, the fraction-typed 2.0 and the
    // string "1" drop out. Slot 1 is in the chain but was not named, so it follows at the end,
    // giving 5, 1.
    EXPECT_EQ(c.veshChain("setOrder", json::array({json::array({5, 5, 9, 2.0, "1"})}))["ok"], true);
    EXPECT_EQ(c.chain().chainOrder, (std::vector<int>{5, 1}));
    EXPECT_EQ(messageIds(rig), (std::vector<std::string>{"VeshChainOrder [5,1]"}));
    EXPECT_EQ(c.chain().chainRevision, rev + 1);
    // An empty list names nobody, so the members keep their order and the revision does not move.
    EXPECT_EQ(c.veshChain("setOrder", json::array({json::array()}))["ok"], true);
    EXPECT_EQ(c.chain().chainOrder, (std::vector<int>{5, 1}));
    EXPECT_EQ(c.chain().chainRevision, rev + 1);
    for (const json& args : {json::array(), json::array({5}), json::array({json::object()})}) {
        reply = c.veshChain("setOrder", args);
        EXPECT_EQ(reply["error"], "an array of slots") << args.dump();
        EXPECT_TRUE(reply.contains("state"));
    }

    // Function names are case sensitive. The reply for an unknown name has no state, unlike the
    // other errors in this test.
    reply = c.veshChain("Load", json::array());
    EXPECT_EQ(reply, json({{"ok", false}, {"error", "unknown chain function 'Load'"}}));
}

TEST(ChainCommands, ArgumentHelpers) {
    // One value for each conversion rule: a plain integer, one too big for int, a negative
    // fraction, a string and null.
    const json args = json::array({3, 4000000000u, -2.9, "7", nullptr});
    struct Case {
        std::size_t index;
        int expected;
    };
    // 4000000000 is limited to 2147483647, and -2.9 is cut toward zero to -2. The string, the null
    // and the index past the end give the fallback -1.
    for (const Case& c : {Case{0, 3}, Case{1, 2147483647}, Case{2, -2}, Case{3, -1}, Case{4, -1}, Case{9, -1}})
        EXPECT_EQ(OlvarenVesh::chainArgInt(args, c.index, -1), c.expected) << c.index;
    // Arguments that are not an array count as missing, so the fallback comes back.
    EXPECT_EQ(OlvarenVesh::chainArgInt(json::object(), 0, 5), 5);
    EXPECT_EQ(OlvarenVesh::chainArgString(args, 3), "7");
    EXPECT_EQ(OlvarenVesh::chainArgString(args, 0), "");
    EXPECT_EQ(OlvarenVesh::chainErrorReply("x"), json({{"ok", false}, {"error", "x"}}));
}

TEST(ChainCommands, MessagesWithoutAllocationStillMarkDirty) {
    // Never initialised: without a host context no message can be made.
    IPtr<vesh::test::ChainController> controller = owned(new vesh::test::ChainController());
    IPtr<Host::ComponentHandler> handler = owned(new Host::ComponentHandler());
    controller->setComponentHandler(handler);
    // Each call marks the project dirty although its message cannot be made, hence two marks.
    controller->chain().sendChainOrder();
    controller->chain().sendChainSlot(2);
    EXPECT_EQ(count(*handler, Kind::kSetDirty), 2);
}

TEST(ChainCommands, RequestMessageRoundTrip) {
    ChainRig rig;
    // Sends one request the way the processor side would and reads the answer from the same
    // message, where the controller stores it under "result". A null args pointer leaves that
    // attribute out.
    auto request = [&](const std::string& fn, const std::string* args) {
        IPtr<Host::HostMessage> message = owned(new Host::HostMessage());
        message->setMessageID("VeshChain");
        message->getAttributes()->setBinary("fn", fn.data(), static_cast<uint32>(fn.size()));
        if (args) message->getAttributes()->setBinary("args", args->data(), static_cast<uint32>(args->size()));
        const tresult result = rig.controller->notify(message);
        const void* data = nullptr;
        uint32 size = 0;
        std::string reply;
        if (message->getAttributes()->getBinary("result", data, size) == kResultOk && data)
            reply.assign(static_cast<const char*>(data), size);
        return std::make_pair(result, reply);
    };
    // A function name may have 64 bytes. One of 65 is refused with no reply; one of 64 reaches the
    // dispatcher, and its error still counts as a handled message.
    EXPECT_EQ(request(std::string(65, 'x'), nullptr), std::make_pair(tresult{kResultFalse}, std::string()));
    const auto [result, text] = request(std::string(64, 'x'), nullptr);
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(json::parse(text)["error"], "unknown chain function '" + std::string(64, 'x') + "'");

    const std::string notArray = R"({"0": "/x.nam"})";
    const auto loaded = request("load", &notArray);
    EXPECT_EQ(json::parse(loaded.second)["error"], "no file") << "an object counts as no arguments";
    EXPECT_EQ(loaded.second.find('\n'), std::string::npos);
    EXPECT_EQ(loaded.second.find(": "), std::string::npos) << "compact";

    // The byte 0xff is not valid UTF-8, and a strict JSON dump would throw on it. The reply holds
    // the replacement character, EF BF BD in UTF-8, instead.
    const auto replaced = request("x\xff", nullptr);
    EXPECT_NE(replaced.second.find("\xef\xbf\xbd"), std::string::npos) << replaced.second;

    // The feed key arrives as an integer attribute and is stored unchanged.
    IPtr<Host::HostMessage> feed = owned(new Host::HostMessage());
    feed->setMessageID("VeshTunerFeed");
    feed->getAttributes()->setInt("id", 1234);
    EXPECT_EQ(rig.controller->notify(feed), kResultOk);
    EXPECT_EQ(rig.controller->tuner().tunerFeedId, 1234);
}

TEST(ChainCommands, TestCapturesLoadWithMetadataAndSizeClass) {
    const std::filesystem::path models = std::filesystem::path(VESH_TESTDATA_DIR) / "nam/models";
    if (!std::filesystem::exists(models)) GTEST_SKIP() << "shared NAM test data not found at " << models;
    struct Case {
        const char* file;
        const char* architecture;
        const char* variant;
    };
    const Case cases[] = {{"core_wavenet_a1_standard.nam", "WaveNet", "A1 Standard"},
                          {"core_lstm.nam", "LSTM", "LSTM"},
                          {"synthetic_wavenet_nano.nam", "WaveNet", "A1 Nano"},
                          {"core_slimmable_container.nam", "SlimmableContainer", "A1"}};
    // One rig serves the whole table; its four captures fit into the eight slots.
    ChainRig rig;
    for (const auto& c : cases) {
        const json reply = load(rig, (models / c.file).string());
        // Stops the test on a failed load, whose slot of -1 would be a bad index in the next line.
        ASSERT_EQ(reply["ok"], true) << c.file << " " << reply["error"];
        const json& info = reply["state"]["slots"][reply["slot"].get<int>()]["info"];
        EXPECT_EQ(info["architecture"], c.architecture) << c.file;
        EXPECT_EQ(info["variant"], c.variant) << c.file;
        // A container keeps its weights in its submodels.
        if (std::string(c.architecture) != "SlimmableContainer") EXPECT_GT(info["weights"].get<int>(), 0) << c.file;
    }
}
