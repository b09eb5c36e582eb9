// The controller's message handler: the tuner feed key and the request
// messages, their size limits and where each one is dispatched.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/host/host_message.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

// The tests build request messages by hand, pass them to notify and check the answer code, the
// dispatcher that ran and whether a result was written back. DispatchController replaces the three
// dispatchers with recorders, so the parsing and the limits inside notify stay real while the work
// behind them is cut off. VeshQuery and VeshChain requests have no recorder and get their answers
// from the real code. The helpers message and result are the two ends of a request: one fills the
// attributes, the other reads the answer.
class DispatchController : public OlvarenVesh::OlvarenVeshController {
public:
    json presetCall(const std::string& fn, const json& args) override { return record("preset", fn, args); }
    json midiCall(const std::string& fn, const json& args) override { return record("midi", fn, args); }
    json libraryCall(const std::string& fn, const json& args) override { return record("library", fn, args); }
    // Goes past the controller's own notify straight to the SDK base, giving a reference answer
    // for messages the controller does not handle.
    tresult baseNotify(IMessage* message) { return EditControllerEx1::notify(message); }

    json record(const char* where, const std::string& fn, const json& args) {
        calls.push_back(std::string(where) + " " + fn + " " + args.dump());
        return json{{"ok", true}, {"where", where}};
    }
    std::vector<std::string> calls;
};

// A missing optional leaves the attribute out altogether, which is not the same as an empty
// string: that sets an attribute of size 0. The table below relies on this, as a missing fn is
// refused and an empty one is dispatched.
IPtr<Host::HostMessage> message(const char* id, std::optional<std::string> fn, std::optional<std::string> args = {}) {
    IPtr<Host::HostMessage> m = owned(new Host::HostMessage());
    if (id) m->setMessageID(id);
    if (fn) m->getAttributes()->setBinary("fn", fn->data(), static_cast<uint32>(fn->size()));
    if (args) m->getAttributes()->setBinary("args", args->data(), static_cast<uint32>(args->size()));
    return m;
}

std::optional<std::string> result(IMessage& m) {
    const void* data = nullptr;
    uint32 size = 0;
    if (m.getAttributes()->getBinary("result", data, size) != kResultOk || !data) return std::nullopt;
    return std::string(static_cast<const char*>(data), size);
}

TEST(ControllerNotify, RequestsReachTheirDispatchers) {
    IPtr<DispatchController> c = owned(new DispatchController());
    struct Case {
        const char* id;
        std::optional<std::string> fn;
        std::optional<std::string> args;
        tresult answer;
        std::string call;  // empty: no dispatcher runs
        bool result;
    };
    const std::string name64(64, 'f');
    // A name of 64 characters passes and one of 65 is refused. Arguments that are not a JSON
    // array, be it an object, broken text or an array followed by a comment, do not fail the
    // request; the dispatcher gets [] instead. The VeshQuery row has a result but an empty call,
    // as none of the recorders is involved.
    const Case cases[] = {
        {"VeshMidi", name64, std::nullopt, kResultOk, "midi " + name64 + " []", true},
        {"VeshMidi", std::string(65, 'f'), std::nullopt, kResultFalse, "", false},
        {"VeshMidi", std::nullopt, std::string("[1]"), kResultFalse, "", false},
        {"VeshMidi", std::string(), std::string("[1,\"a\"]"), kResultOk, "midi  [1,\"a\"]", true},
        {"VeshPreset", std::string("load"), std::string("{\"a\":1}"), kResultOk, "preset load []", true},
        {"VeshPreset", std::string("load"), std::string("[1] // no comments"), kResultOk, "preset load []", true},
        {"VeshPreset", std::string("load"), std::string("not json"), kResultOk, "preset load []", true},
        {"VeshLibrary", std::string("list"), std::string("[\"x\"]"), kResultOk, "library list [\"x\"]", true},
        {"VeshQuery", std::string("getAmpStatus"), std::string("[1]"), kResultOk, "", true},
        {"VeshQuery", std::string("nothing"), std::nullopt, kResultFalse, "", false},
        {"veshmidi", std::string("state"), std::nullopt, kResultFalse, "", false},
    };
    for (const auto& k : cases) {
        c->calls.clear();
        auto m = message(k.id, k.fn, k.args);
        EXPECT_EQ(c->notify(m), k.answer) << k.id << " " << k.fn.value_or("-");
        EXPECT_EQ(c->calls.empty() ? std::string() : c->calls[0], k.call) << k.id;
        EXPECT_EQ(result(*m).has_value(), k.result) << k.id << " " << k.fn.value_or("-");
    }

    // The chain's own error answer is still a result.
    auto chain = message("VeshChain", std::string("bogus"));
    EXPECT_EQ(c->notify(chain), kResultOk);
    const json answer = json::parse(result(*chain).value_or("null"));
    EXPECT_EQ(answer["ok"], false);
    EXPECT_TRUE(answer.contains("error"));
}

TEST(ControllerNotify, OverlongArgumentsAreRefusedUntouched) {
    IPtr<DispatchController> c = owned(new DispatchController());
    // One byte over the limit of 16,777,216. Spaces between two brackets are a valid empty array,
    // so only the size can be the reason for the refusal.
    std::string args(16u * 1024u * 1024u + 1u, ' ');
    args.front() = '[';
    args.back() = ']';
    auto m = message("VeshMidi", std::string("state"), args);
    EXPECT_EQ(c->notify(m), kResultFalse);
    EXPECT_TRUE(c->calls.empty());
    EXPECT_FALSE(result(*m).has_value());
    // Exactly 16 MiB still goes through.
    args.resize(16u * 1024u * 1024u);
    // The resize cut off the closing bracket, so it is written again to keep the text valid.
    args.back() = ']';
    auto fits = message("VeshMidi", std::string("state"), args);
    EXPECT_EQ(c->notify(fits), kResultOk);
    EXPECT_EQ(c->calls.size(), 1u);
}

TEST(ControllerNotify, TunerFeedNullAndOtherMessages) {
    IPtr<DispatchController> c = owned(new DispatchController());
    auto feed = message("VeshTunerFeed", std::nullopt);
    feed->getAttributes()->setInt("id", 42);
    EXPECT_EQ(c->notify(feed), kResultOk);
    EXPECT_EQ(c->tuner().tunerFeedId, 42);
    // A feed message without an id is accepted too, but leaves the earlier 42 in place.
    EXPECT_EQ(c->notify(message("VeshTunerFeed", std::nullopt)), kResultOk);
    EXPECT_EQ(c->tuner().tunerFeedId, 42);

    EXPECT_EQ(c->notify(nullptr), kInvalidArgument);
    auto text = message("TextMessage", std::nullopt);
    text->getAttributes()->setString("Text", u"hello");
    // A second, equal message is sent to the base, so the two calls share no object and can be
    // compared by their answers alone.
    auto same = message("TextMessage", std::nullopt);
    same->getAttributes()->setString("Text", u"hello");
    EXPECT_EQ(c->notify(text), c->baseNotify(same));
    EXPECT_EQ(c->notify(message(nullptr, std::string("state"))), kResultFalse);
    EXPECT_TRUE(c->calls.empty());
}

}  // namespace
