// Capture calibration settings, user IR slots and the library dispatcher,
// through an initialised controller connected to a peer that keeps every
// message it is sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/controller/command_args.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/settings_store.h"
#include "sdk/vst3/helpers/component_base.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using Host::HandlerCall;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

namespace {

// A processor stand-in that keeps each message's id and attributes.
class MessagePeer : public ComponentBase {
public:
    // The defaults tell an attribute that was not sent from an empty one: hasPath stays false
    // without a path, and slot starts at -1.
    struct Received {
        std::string id;
        std::string path;
        std::string json;
        bool hasPath = false;
        int64 slot = -1;
    };
    tresult PLUGIN_API notify(IMessage* message) override {
        Received r;
        // A message may have no id, and a std::string must not be built from a null pointer.
        r.id = message->getMessageID() ? message->getMessageID() : "";
        if (IAttributeList* a = message->getAttributes()) {
            const void* data = nullptr;
            uint32 size = 0;
            if (a->getBinary("path", data, size) == kResultOk) {
                r.hasPath = true;
                // The bytes are copied with their given size, because the data carries no
                // terminator and the pointer belongs to the message.
                r.path.assign(static_cast<const char*>(data), size);
            }
            if (a->getBinary("json", data, size) == kResultOk) r.json.assign(static_cast<const char*>(data), size);
            a->getInt("slot", r.slot);
        }
        received.push_back(r);
        return kResultOk;
    }
    std::vector<Received> received;
};

// 16-bit mono PCM at 48 kHz with a few samples.
std::string wavBytes() {
    // WAV numbers are little-endian, so the lowest byte goes first.
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string samples = u16(0x4000) + u16(0x2000) + u16(0) + u16(0);
    // Format 1 is PCM, followed by one channel, the sample rate, 96000 bytes per second (48000 *
    // 2), 2 bytes per frame and 16 bits per sample.
    std::string fmt = u16(1) + u16(1) + u32(48000) + u32(96000) + u16(2) + u16(16);
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(8) + samples;
    // The RIFF size leaves out its own eight-byte header: the body is 4 + 8 + 16 + 8 + 8 = 44
    // bytes and the file 52.
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

// Starts a controller without amp channels, joins it to the recording peer and gives the tests
// counts of messages and dirty marks.
class ControllerServices : public vesh::test::ControllerWithCatalogue {
protected:
    void SetUp() override {
        start(false);
        ASSERT_EQ(controller->connect(peer), kResultOk);
        // Messages and host calls made during start and connect are dropped, so each test counts
        // only what it causes itself.
        peer->received.clear();
        handler->clear();
    }
    std::vector<MessagePeer::Received> messages(const std::string& id) {
        std::vector<MessagePeer::Received> out;
        for (const auto& r : peer->received)
            if (r.id == id) out.push_back(r);
        return out;
    }
    // Counts only calls that mark the state dirty; one that clears the mark carries another value.
    int dirtyCalls() {
        int n = 0;
        for (const HandlerCall& c : handler->calls()) n += c.kind == HandlerCall::kSetDirty && c.value == 1.0;
        return n;
    }

    // Must stay declared before libraryDir, whose initialiser reads its path.
    TempDir library;
    ScopedEnv libraryDir{"VESH_LIBRARY_DIR", library.path().string()};
    // owned takes over the reference a new object starts with, so the peer is released together
    // with the fixture.
    IPtr<MessagePeer> peer = owned(new MessagePeer());
};

TEST_F(ControllerServices, CaptureSettingsAreClampedStoredAndAnnounced) {
    // Comparing whole dumps works because nlohmann::json keeps object keys sorted.
    EXPECT_EQ(controller->captureSettingsJson().dump(),
              R"({"default":12.2,"inputDbu":12.2,"outputDbu":12.2,"targetLoudness":-18.0})");
    // Puts a foreign key beside the settings to show that storing them leaves it alone.
    ASSERT_TRUE(OlvarenVesh::updateSettings([](nlohmann::json& d) {
        d["captures"] = {{"note", "kept"}};
        return true;
    }));

    // Both values are clamped to -20 to 40: 50 becomes 40 and -30 becomes -20. One message covers
    // the pair.
    EXPECT_TRUE(controller->setCaptureSettings(50, -30));
    EXPECT_EQ(controller->captureSettingsJson().dump(),
              R"({"default":12.2,"inputDbu":40.0,"outputDbu":-20.0,"targetLoudness":-18.0})");
    EXPECT_EQ(OlvarenVesh::readSettings()["captures"]["note"], "kept");
    EXPECT_EQ(messages("VeshCaptureSettings").size(), 1u);

    // NaN compares false with both limits and has no form in JSON, so it must become a real number
    // before it is stored; it ends at the lower limit.
    EXPECT_TRUE(controller->setCaptureSettings(std::nan(""), 0));
    EXPECT_EQ(OlvarenVesh::readSettings()["captures"]["input_dbu"], -20.0);

    // A "captures" that is not an object is replaced.
    ASSERT_TRUE(OlvarenVesh::updateSettings([](nlohmann::json& d) {
        d["captures"] = 3;
        return true;
    }));
    // Reading such a file gives the defaults, and the next write puts an object in place of the
    // number.
    EXPECT_EQ(controller->captureSettingsJson()["inputDbu"], 12.2);
    EXPECT_TRUE(controller->setCaptureSettings(1, 2));
    EXPECT_EQ(controller->captureSettingsJson()["outputDbu"], 2.0);
}

TEST_F(ControllerServices, CaptureSettingsAnnouncedAlsoWhenTheWriteFails) {
    // A plain file stands where the settings folder would have to be, so the write cannot succeed.
    dir.write("plain", "x");
    ScopedEnv blocked{"VESH_SETTINGS_FILE", (dir / "plain" / "settings.json").string()};
    EXPECT_FALSE(controller->setCaptureSettings(1, 2));
    // The peer hears of the settings even though the call reports failure.
    EXPECT_EQ(messages("VeshCaptureSettings").size(), 1u);
}

TEST_F(ControllerServices, UserIrFailuresChangeAndSendNothing) {
    const std::string wav = OlvarenVesh::pathToUtf8(dir.write("ir.wav", wavBytes()));
    std::string error;
    // Slot 1 is filled first so that each failure can be shown to leave its path untouched.
    ASSERT_TRUE(controller->loadUserIr(1, wav, error)) << error;
    peer->received.clear();
    handler->clear();

    const std::string notWav = OlvarenVesh::pathToUtf8(dir.write("ir.txt", "not a wave file at all"));
    struct Case {
        int slot;
        std::string path;
        std::string error;  // empty: the loader's message, whatever it is
    };
    // Slots run from 0 to 2, so 3 and -1 are both refused even with a good file. The path of 4097
    // characters is refused for its length.
    const std::vector<Case> cases = {
        {3, wav, "bad cab path"},
        {-1, wav, "bad cab path"},
        {1, std::string(4097, 'a'), "path too long"},
        {1, notWav, ""},
        {1, OlvarenVesh::pathToUtf8(dir / "absent.wav"), ""},
    };
    for (const Case& c : cases) {
        // Cleared for each row, or the message of the row before could pass for this one.
        error.clear();
        EXPECT_FALSE(controller->loadUserIr(c.slot, c.path, error)) << c.slot;
        if (!c.error.empty())
            EXPECT_EQ(error, c.error);
        else
            EXPECT_FALSE(error.empty());
        EXPECT_EQ(controller->userIrPath(1), wav);
    }
    EXPECT_TRUE(peer->received.empty());
    EXPECT_EQ(dirtyCalls(), 0);
}

TEST_F(ControllerServices, UserIrLoadAndClear) {
    const std::string wav = OlvarenVesh::pathToUtf8(dir.write("ir.wav", wavBytes()));
    // The old text has to be removed by a successful load.
    std::string error = "old";
    ASSERT_TRUE(controller->loadUserIr(2, wav, error));
    EXPECT_TRUE(error.empty());
    auto sent = messages("VeshUserIrPath");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, wav);
    EXPECT_EQ(sent[0].slot, 2);
    const nlohmann::json ref = nlohmann::json::parse(sent[0].json);
    // Parsing and dumping again gives the same text only if the reference was sent in compact form
    // with sorted keys.
    EXPECT_EQ(sent[0].json, ref.dump());
    // rfind with position 0 tests for a prefix: the hash must start with its scheme tag.
    EXPECT_EQ(ref["hash"].get<std::string>().rfind("b2:", 0), 0u);
    EXPECT_EQ(ref["name"], "ir.wav");
    EXPECT_EQ(dirtyCalls(), 1);

    const nlohmann::json info = controller->userIrInfo(2);
    EXPECT_EQ(info["path"], wav);
    EXPECT_EQ(info["name"], "ir.wav");
    EXPECT_EQ(info["missing"], false);
    EXPECT_EQ(info["relinked"], "");
    EXPECT_EQ(info["rel"], "");
    // Whether the file is missing is looked up at each query, so removing it shows without another
    // load.
    std::filesystem::remove(dir / "ir.wav");
    EXPECT_EQ(controller->userIrInfo(2)["missing"], true);

    peer->received.clear();
    handler->clear();
    // Set by hand so that the clearing below has a note to remove.
    controller->library().userIrRelinkNotes[2] = "name";
    // An empty path is no failure: it clears the slot, marks the state dirty and is announced like
    // a load.
    ASSERT_TRUE(controller->loadUserIr(2, "", error));
    sent = messages("VeshUserIrPath");
    ASSERT_EQ(sent.size(), 1u);
    // The attribute is present but empty, which lets the receiver tell a cleared slot from a
    // message without a path.
    EXPECT_TRUE(sent[0].hasPath);
    EXPECT_EQ(sent[0].path, "");
    EXPECT_EQ(dirtyCalls(), 1);
    EXPECT_EQ(controller->userIrPath(2), "");
    EXPECT_TRUE(controller->library().userIrRelinkNotes[2].empty());
    EXPECT_EQ(controller->userIrInfo(2).dump(), R"({"name":"","path":""})");
    // A slot out of range answers just as an empty one does.
    EXPECT_EQ(controller->userIrInfo(3).dump(), R"({"name":"","path":""})");
    EXPECT_EQ(controller->userIrPath(-1), "");
}

TEST_F(ControllerServices, LibraryDispatcher) {
    const std::string wav = OlvarenVesh::pathToUtf8(dir.write("cab.wav", wavBytes()));
    // Arguments come as an array of path and slot, and the error text is returned in the answer.
    EXPECT_EQ(controller->libraryCall("loadUserIr", {wav, 0}).dump(), R"({"error":"","ok":true})");
    EXPECT_EQ(controller->userIrPath(0), wav);
    EXPECT_EQ(controller->libraryCall("loadUserIr", {wav, 5}).dump(), R"({"error":"bad cab path","ok":false})");
    EXPECT_EQ(controller->libraryCall("getUserIrInfo", {0})["name"], "cab.wav");
    // Arguments that are not an array count as slot 0.
    EXPECT_EQ(controller->libraryCall("getUserIrInfo", nlohmann::json::object()).dump(),
              controller->userIrInfo(0).dump());
    // Function names are case-sensitive: the capital R makes this an unknown one.
    EXPECT_EQ(controller->libraryCall("loadUserIR", {}).dump(),
              R"({"error":"unknown function","ok":false})");
}

TEST(CommandArgs, ElementsOfTheRightKindOnly) {
    const nlohmann::json args = {"text", 7, 2.9, -3.5, 4000000000u, true, nullptr};
    EXPECT_EQ(OlvarenVesh::stringArg(args, 0), "text");
    EXPECT_EQ(OlvarenVesh::stringArg(args, 1), "");
    EXPECT_EQ(OlvarenVesh::stringArg(args, 9), "");
    // A bare string is not an argument list, so there is no element 0 to return.
    EXPECT_EQ(OlvarenVesh::stringArg(nlohmann::json("text"), 0), "");
    struct Case {
        std::size_t i;
        int value;
    };
    // Fractions are cut towards zero (2.9 to 2, -3.5 to -3) and 4000000000 is held at the largest
    // int. Text, true, null and an index past the end give 0.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 7}, {2, 2}, {3, -3}, {4, 2147483647}, {5, 0}, {6, 0}, {7, 0}})
        EXPECT_EQ(OlvarenVesh::intArg(args, c.i), c.value) << c.i;
    // The limit must be applied before the conversion, since turning a double this large into an
    // int is undefined.
    EXPECT_EQ(OlvarenVesh::intArg(nlohmann::json::array({1e300}), 0), 2147483647);
}

}  // namespace
