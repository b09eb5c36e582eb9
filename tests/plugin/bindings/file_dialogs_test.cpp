/*
 * Checks who answers a file dialog request and what comes back as a list of paths. showFileDialog
 * asks a scripted answerer if one is set, whoever owns the request; otherwise the owner's type
 * decides, and a script bridge passes the request as JSON to its host's callback. Cancel, failure
 * and an unusable bridge all give an empty list. The answerer is set for the whole process, so a
 * test that sets one must take it away again.
 */
#include "plugin/bindings/file_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include <nlohmann/json.hpp>

#include "platform/scripted_file_dialog.h"
#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/bindings/kit/webview.h"
#include "tests/support/scoped_env.h"

namespace {

using vesh::platform::FileDialogRequest;

// A bridge host that answers from a queue and keeps the requests it saw.
struct QueueHost {
    std::deque<std::string> answers;
    std::vector<nlohmann::json> requests;

    // A plain function pointer with the host passed as void*, as the bridge needs it. The return
    // value is 1 when a path was written to out and 0 otherwise.
    static int answer(void* host, const char* request, char* out, size_t outSize) {
        auto& self = *static_cast<QueueHost*>(host);
        // Recorded before the queue is looked at, so a request without an answer is counted as
        // well.
        self.requests.push_back(nlohmann::json::parse(request));
        if (self.answers.empty()) return 0;
        const std::string path = self.answers.front();
        self.answers.pop_front();
        // The terminating zero needs room too: a path of exactly outSize characters does not fit.
        // The answer has already left the queue by then.
        if (path.size() >= outSize) return 0;
        std::memcpy(out, path.c_str(), path.size() + 1);
        return 1;
    }
};

VeshScriptBridge bridgeOf(QueueHost& host) {
    // The braces set all other fields to zero. The bridge keeps a plain pointer to host, so host
    // must outlive it.
    VeshScriptBridge bridge{};
    bridge.structSize = sizeof(VeshScriptBridge);
    bridge.host = &host;
    bridge.answerFileDialog = &QueueHost::answer;
    return bridge;
}

FileDialogRequest importRequest(VeshScriptBridge* bridge) {
    FileDialogRequest r;
    // The type tag tells how to read the pointer beside it; here it sends the request to the
    // bridge and not to a window.
    r.owner = {VESH_SCRIPT_BRIDGE_TYPE, bridge};
    r.title = "Import captures and IRs";
    r.startFolder = "/lib/root";
    r.fileType = {"Library zip (*.zip)", "*.zip"};
    return r;
}

// Several paths arrive in one string, separated by line breaks, and the break at the end must not
// add an empty path.
TEST(FileDialogs, BridgeOwnerIsAnsweredByTheBridgeHost) {
    QueueHost host;
    host.answers = {"/in/a.zip", "", "/in/a.nam\n/in/b.nam\n", "/x\n/y"};
    VeshScriptBridge bridge = bridgeOf(host);
    FileDialogRequest r = importRequest(&bridge);

    EXPECT_EQ(OlvarenVesh::showFileDialog(r), std::vector<std::string>{"/in/a.zip"});
    EXPECT_TRUE(OlvarenVesh::showFileDialog(r).empty());  // an empty answer is a cancel
    r.multiple = true;
    EXPECT_EQ(OlvarenVesh::showFileDialog(r), (std::vector<std::string>{"/in/a.nam", "/in/b.nam"}));
    // The host sends two paths all the same; the list is cut to the first because the request
    // asked for one.
    r.multiple = false;
    EXPECT_EQ(OlvarenVesh::showFileDialog(r), std::vector<std::string>{"/x"});  // one file only
    EXPECT_TRUE(OlvarenVesh::showFileDialog(r).empty());                        // queue empty

    // Five requests for four answers: the last one reached the host and came back without a path.
    ASSERT_EQ(host.requests.size(), 5u);
    // An "All files" type is added after the one in the request. The j before the parenthesis is
    // needed because the text contains a closing parenthesis followed by a quote, which would end
    // a plain raw string.
    EXPECT_EQ(host.requests[0].dump(),
              R"j({"defaultExtension":"","multiple":false,"proposedName":"","save":false,"startFolder":"/lib/root",)j"
              R"j("title":"Import captures and IRs","types":[{"name":"Library zip (*.zip)","pattern":"*.zip"},)j"
              R"j({"name":"All files (*.*)","pattern":"*"}]})j");
    EXPECT_TRUE(host.requests[2]["multiple"].get<bool>());
}

TEST(FileDialogs, UnusableBridgeGivesNoPath) {
    QueueHost host;
    host.answers = {"/in/a.zip"};
    VeshScriptBridge older = bridgeOf(host);
    // One byte short of the known layout. The callback is set, so the size alone is what keeps the
    // bridge from being used.
    older.structSize = sizeof(VeshScriptBridge) - 1;
    VeshScriptBridge noCallback = bridgeOf(host);
    noCallback.answerFileDialog = nullptr;
    for (VeshScriptBridge* bridge : {&older, &noCallback, static_cast<VeshScriptBridge*>(nullptr)})
        EXPECT_TRUE(OlvarenVesh::showFileDialog(importRequest(bridge)).empty());
    // The host was never called, so its answer is still in the queue.
    EXPECT_TRUE(host.requests.empty());
}

TEST(FileDialogs, ScriptedAnswererReplacesEveryOwnerAndRecords) {
    vesh::platform::ScriptedFileDialog fake;
    fake.queue({"/chosen/one.nam"});
    // An empty list stands for a cancelled dialog.
    fake.queue({});
    fake.queue({"/a.nam", "/b.wav"});
    OlvarenVesh::setFileDialogAnswerer(&fake);

    FileDialogRequest save;
    save.title = "Export captures and IRs";
    save.fileType = {"Library zip (*.zip)", "*.zip"};
    save.startFolder = "/lib";
    save.save = true;
    save.proposedName = "OlvarenVesh library.zip";
    FileDialogRequest open = save;
    open.save = false;
    open.title = "Load a NAM capture into the chain";
    // Without the answerer this null bridge would give no path, so the two files further down show
    // that the owner is passed over.
    open.owner = {VESH_SCRIPT_BRIDGE_TYPE, nullptr};

    const auto first = OlvarenVesh::showFileDialog(save);
    const auto second = OlvarenVesh::showFileDialog(open);
    const auto third = OlvarenVesh::showFileDialog(open);
    // The queue is used up by now; the call gives no path but is still recorded.
    const auto fourth = OlvarenVesh::showFileDialog(open);
    // Comes before the checks because a failing ASSERT leaves the test at once, and the process
    // would keep a pointer to the destroyed fake.
    OlvarenVesh::setFileDialogAnswerer(nullptr);

    EXPECT_EQ(first, std::vector<std::string>{"/chosen/one.nam"});
    EXPECT_TRUE(second.empty());
    // Both paths come through although the request did not ask for several: a scripted answer is
    // not cut as a bridge answer is.
    EXPECT_EQ(third, (std::vector<std::string>{"/a.nam", "/b.wav"}));
    EXPECT_TRUE(fourth.empty());
    ASSERT_EQ(fake.requests().size(), 4u);
    EXPECT_EQ(fake.requests()[0].title, "Export captures and IRs");
    EXPECT_EQ(fake.requests()[0].proposedName, "OlvarenVesh library.zip");
    EXPECT_EQ(fake.requests()[0].startFolder, "/lib");
    EXPECT_EQ(fake.requests()[0].fileType.pattern, "*.zip");
    EXPECT_EQ(fake.requests()[1].title, "Load a NAM capture into the chain");
}

TEST(FileDialogs, NoDisplayGivesNoPath) {
    // GTK starts once per process; nothing else in this program starts it.
    vesh::test::ScopedEnv display("DISPLAY", std::nullopt);
    // Both variables have to go, since GTK can start on either X11 or Wayland.
    vesh::test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    FileDialogRequest r;
    // The number is not a real window; the call has to end without a path before it would matter.
    r.owner = {vesh::platform::kX11WindowPlatformType, reinterpret_cast<void*>(0x1234)};
    r.title = "Load cab impulse response";
    r.fileType = {"WAV impulse response (*.wav)", "*.wav"};
    EXPECT_TRUE(OlvarenVesh::showFileDialog(r).empty());
}

}  // namespace

// A dialog opened inside a page's call tells that page when it opens and
// closes, around the answer; one opened outside any call tells no page.
TEST(FileDialogs, ADialogInACallTellsItsPageItIsOpen) {
    QueueHost host;
    host.answers = {"/in/a.zip"};
    VeshScriptBridge bridge = bridgeOf(host);
    vstwebview::Webview view;
    std::vector<std::string> scripts;
    // Each script with the number of dialogs the host had answered by then.
    view.setScriptSink([&](const std::string& script) {
        scripts.push_back(std::to_string(host.requests.size()) + " " + script);
    });
    std::vector<std::string> chosen;
    // The bound function opens the dialog while the page's call is still running, which is what
    // ties the dialog to this page.
    view.Bind("choose", [&](vstwebview::Webview*, int, const std::string&, const nlohmann::json&) {
        chosen = OlvarenVesh::showFileDialog(importRequest(&bridge));
        return nlohmann::json(true);
    });
    // Runs the bound function before it returns, so chosen and scripts can be checked right after.
    view.dispatch(R"({"id":1,"method":"choose","params":[]})");
    EXPECT_EQ(chosen, std::vector<std::string>{"/in/a.zip"});
    // The 0 shows that the page hears of the dialog before the host is asked, the 1 that it hears
    // of the closing after the answer. The typeof test lets a page without veshDialog ignore both.
    EXPECT_EQ(scripts, (std::vector<std::string>{R"(0 if(typeof veshDialog==="function")veshDialog(true);)",
                                                 R"(1 if(typeof veshDialog==="function")veshDialog(false);)"}));
    // Once the call is over no page counts as current, so the next dialog has none to tell.
    EXPECT_EQ(vstwebview::Webview::dispatching(), nullptr);

    scripts.clear();
    host.answers = {"/in/b.zip"};
    EXPECT_EQ(OlvarenVesh::showFileDialog(importRequest(&bridge)), std::vector<std::string>{"/in/b.zip"});
    EXPECT_TRUE(scripts.empty());
}
