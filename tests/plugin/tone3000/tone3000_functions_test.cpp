// The editor page's TONE3000 functions, called the way the page calls them,
// over fake windows, a queue of the test's own and a scripted file dialog.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/scripted_file_dialog.h"
#include "plugin/bindings/file_dialogs.h"
#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/tone3000/browser_profile.h"
#include "plugin/tone3000/staging_folders.h"
#include "plugin/tone3000/tone3000_functions.h"
#include "tests/plugin/editor/page_call.h"
#include "tests/plugin/tone3000/browser_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh::tone3000;
using nlohmann::json;

// The page is bound to this owner id; kOwner + 1 plays a second editor whose window must stay
// separate.
constexpr std::uint64_t kOwner = 7;

// Binds the functions to a page under kOwner, so a test can call them by name and then look at the
// fake frames, the queue and the dialog's recorded requests.
class Tone3000Functions : public vesh::test::BrowserFixture {
protected:
    // The home folder lies inside the temporary directory, so the Downloads folder the import
    // dialog starts in is one the test creates or removes itself.
    vesh::test::ScopedEnv userHome{"HOME", (dir.path() / "home").string()};
    vesh::test::ScopedEnv userConfig{"XDG_CONFIG_HOME", (dir.path() / "home" / ".config").string()};
    vesh::platform::ScriptedFileDialog dialog;
    vstwebview::Webview page;

    void SetUp() override {
        BrowserFixture::SetUp();
        OlvarenVesh::setFileDialogAnswerer(&dialog);
        OlvarenVesh::veshBindTone3000Functions(&page, kOwner, windows);
    }
    void TearDown() override {
        // The answerer is a plain pointer to this fixture's dialog, so it is reset before the
        // member is destroyed and cannot dangle into the next test.
        OlvarenVesh::setFileDialogAnswerer(nullptr);
        BrowserFixture::TearDown();
    }

    json call(const std::string& name, const json& args = json::array()) {
        return vesh::test::callPage(page, name, args);
    }

    // Files go into a folder of their own outside the library, as a user's files would, so a test
    // can tell an import in place from one through staging.
    fs::path writeFile(const std::string& name, const std::string& bytes) {
        const fs::path file = dir.path() / "chosen" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

TEST(Tone3000Args, ReadersNeverFail) {
    struct Case {
        json args;
        std::string text;
        std::uint64_t number;
    };
    // Arguments that are not an array, or an entry of another type, read as empty text or 0.
    // Fractions are cut off, so 2.9 gives 2 and 0.5 gives 0. The upper limit is exclusive:
    // 8999999999999999 is kept, while 9e15 and anything above it read as 0, as do negative numbers
    // and NaN.
    const Case cases[] = {
        {json(), "", 0},
        {json::object({{"0", 5}}), "", 0},
        {json::array(), "", 0},
        {json::array({"5"}), "5", 0},
        {json::array({-1}), "", 0},
        {json::array({0}), "", 0},
        {json::array({2.9}), "", 2},
        {json::array({0.5}), "", 0},
        {json::array({std::nan("")}), "", 0},
        {json::array({true}), "", 0},
        {json::array({9e15}), "", 0},
        {json::array({8999999999999999.0}), "", 8999999999999999ull},
        {json::array({std::numeric_limits<std::uint64_t>::max()}), "", 0},
        {json::array({1e300}), "", 0},
        {json::array({42u}), "", 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argString(c.args, 0), c.text) << c.args.dump();
        EXPECT_EQ(argNumber(c.args, 0), c.number) << c.args.dump();
        // No row has a second entry, so index 1 also checks reading past the end.
        EXPECT_EQ(argNumber(c.args, 1), 0u) << c.args.dump();
    }
}

TEST_F(Tone3000Functions, StatusReadsAfterSeqAndAddsTheWindowState) {
    // One more than the 30 results an answer holds, so a full read starts at seq 2 and the oldest
    // note is left out.
    for (int i = 1; i <= 31; ++i) queue.addResult("note " + std::to_string(i), false);
    struct Case {
        json args;
        std::size_t results;
        std::uint64_t firstSeq;
    };
    // The argument is the last seq the page has seen. Unusable values read as 0 and give the full
    // 30. 2.9 reads as 2, which leaves 3 to 31, that is 29 results; 31 leaves none.
    const Case cases[] = {
        {json::array(), 30, 2},
        {json::array({-1}), 30, 2},
        {json::array({"5"}), 30, 2},
        {json::array({9e15}), 30, 2},
        {json::array({2.9}), 29, 3},
        {json::array({31}), 0, 0},
    };
    for (const Case& c : cases) {
        const json answer = call("t3kStatus", c.args);
        EXPECT_EQ(answer["seq"], 31) << c.args.dump();
        ASSERT_EQ(answer["results"].size(), c.results) << c.args.dump();
        // An empty result list has no first entry to look at.
        if (c.results) {
            EXPECT_EQ(answer["results"][0]["seq"], c.firstSeq) << c.args.dump();
        }
        EXPECT_EQ(answer["available"], true);
        EXPECT_EQ(answer["browserOpen"], false);
        EXPECT_EQ(answer["page"], "");
        EXPECT_EQ(answer["home"], home);
        for (const char* key : {"importing", "downloads", "uploads"}) EXPECT_TRUE(answer.contains(key)) << key;
    }

    open(kOwner);
    ready(0);
    events(0).addressChanged("https://www.tone3000.test/models/9");
    json answer = call("t3kStatus");
    EXPECT_EQ(answer["browserOpen"], true);
    EXPECT_EQ(answer["page"], "https://www.tone3000.test/models/9");

    // Another editor's window is not this editor's.
    windows.closeWindowOf(kOwner);
    open(kOwner + 1);
    answer = call("t3kStatus");
    EXPECT_EQ(answer["browserOpen"], false);
    EXPECT_EQ(answer["page"], "");
}

TEST_F(Tone3000Functions, OpenBrowserTakesOnlyServicePages) {
    // The backslash address ends like a service subdomain, but browsers treat a backslash as a
    // slash, which makes other.example the host. The others fail on their scheme, or on a host
    // that merely contains the service's name.
    for (const char* address : {"https://other.example/", "https://other.example\\.tone3000.test/",
                                "http://www.tone3000.test/", "https://tone3000.test.other.example/",
                                "javascript:alert(1)"}) {
        EXPECT_EQ(call("t3kOpenBrowser", json::array({address})),
                  json({{"ok", false}, {"error", "only tone3000.test pages open in the TONE3000 window"}}))
            << address;
    }
    EXPECT_TRUE(frames.frames.empty());

    // Without an address the window opens on the home page, which the engine loads once it is
    // ready.
    EXPECT_EQ(call("t3kOpenBrowser"), json({{"ok", true}, {"error", ""}}));
    ASSERT_EQ(frames.frames.size(), 1u);
    auto* engine = ready(0);
    EXPECT_EQ(engine->navigations, std::vector<std::string>{home});

    // Open already: focused, and navigated only when an address is given.
    frames.frames[0]->minimised = true;
    // The number 42 reads as no address, so the open window is restored and brought to the front
    // but keeps its page: the navigation count stays at 1.
    EXPECT_EQ(call("t3kOpenBrowser", json::array({42})), json({{"ok", true}, {"error", ""}}));
    EXPECT_EQ(frames.frames[0]->fronts, 1);
    EXPECT_FALSE(frames.frames[0]->minimised);
    EXPECT_EQ(engine->navigations.size(), 1u);
    EXPECT_EQ(call("t3kOpenBrowser", json::array({"https://shop.tone3000.test/a"}))["ok"], true);
    EXPECT_EQ(engine->navigations.back(), "https://shop.tone3000.test/a");
    EXPECT_EQ(frames.frames.size(), 1u);

    // The window has to be closed first, since an open one would be reused and no creation could
    // fail.
    windows.closeWindowOf(kOwner);
    frames.usable = false;
    EXPECT_EQ(call("t3kOpenBrowser"),
              json({{"ok", false}, {"error", "the TONE3000 window could not be created (window class)"}}));
}

TEST_F(Tone3000Functions, OpenBrowserPlacesTheWindowForANativeEditorOnly) {
    // Only the address of this variable matters; it plays the editor's native window handle.
    int nativeWindow = 0;
    page.setNativeWindow(&nativeWindow);
    call("t3kOpenBrowser");
    ASSERT_EQ(frames.frames.size(), 1u);
    EXPECT_EQ(frames.frames[0]->ownerWindow, &nativeWindow);
    windows.closeWindowOf(kOwner);

    // A script bridge's "window" is the host's callback table.
    page.setNativeWindowType(VESH_SCRIPT_BRIDGE_TYPE);
    // The pointer set above is still in place, so the window type alone decides that the new frame
    // gets no owner. The earlier window was closed so that this call creates a second frame.
    call("t3kOpenBrowser");
    ASSERT_EQ(frames.frames.size(), 2u);
    EXPECT_EQ(frames.frames[1]->ownerWindow, nullptr);
}

TEST_F(Tone3000Functions, CloseBrowserClosesOnlyThisEditorsWindow) {
    // Closing with no window open is answered as a success, and a stray argument changes nothing,
    // so the page may call this at any time.
    EXPECT_EQ(call("t3kCloseBrowser"), json({{"ok", true}}));
    open(kOwner + 1);
    call("t3kOpenBrowser");
    EXPECT_EQ(call("t3kCloseBrowser", json::array({"x"})), json({{"ok", true}}));
    EXPECT_FALSE(windows.isBrowserOpen(kOwner));
    EXPECT_TRUE(windows.isBrowserOpen(kOwner + 1));
    EXPECT_EQ(call("t3kCloseBrowser"), json({{"ok", true}}));
}

TEST_F(Tone3000Functions, OpenExternalOpensServicePagesOnly) {
    EXPECT_EQ(call("t3kOpenExternal"), json({{"ok", true}}));
    EXPECT_EQ(opened, std::vector<std::string>{home});

    open(kOwner);
    ready(0);
    // With no address given, the window's current page is used only if it belongs to the service.
    // This sign-in page does not, so the home page opens instead; the next call, with an empty
    // address, opens the model page.
    events(0).addressChanged("https://accounts.example.org/signin");
    opened.clear();
    call("t3kOpenExternal");
    events(0).addressChanged("https://www.tone3000.test/models/3");
    call("t3kOpenExternal", json::array({""}));
    call("t3kOpenExternal", json::array({"https://shop.tone3000.test/cart"}));
    EXPECT_EQ(opened, (std::vector<std::string>{home, "https://www.tone3000.test/models/3",
                                                "https://shop.tone3000.test/cart"}));

    opened.clear();
    for (const char* address : {"https://other.example/", "https://other.example\\.tone3000.test/"})
        EXPECT_EQ(call("t3kOpenExternal", json::array({address})),
                  json({{"ok", false}, {"error", "only tone3000.test pages"}}))
            << address;
    EXPECT_TRUE(opened.empty());

    // A launch that fails answers without an error text, unlike a refused address.
    openFails = true;
    EXPECT_EQ(call("t3kOpenExternal"), json({{"ok", false}}));
}

TEST_F(Tone3000Functions, ImportDialogQueuesChosenFilesWhereTheyLie) {
    fs::create_directories(dir.path() / "home" / "Downloads");
    // Nothing is queued in the scripted dialog, which counts as the user cancelling. That answer
    // has a cancelled member and no queued count.
    EXPECT_EQ(call("t3kImportFiles"), json({{"ok", false}, {"cancelled", true}}));
    ASSERT_EQ(dialog.requests().size(), 1u);
    const auto& request = dialog.requests()[0];
    EXPECT_EQ(request.title, "Import TONE3000 downloads (.nam, .wav, .zip)");
    EXPECT_EQ(request.fileType.name, "NAM captures, IRs and zips (*.nam; *.wav; *.zip)");
    EXPECT_EQ(request.fileType.pattern, "*.nam;*.wav;*.zip");
    EXPECT_TRUE(request.multiple);
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.startFolder, (dir.path() / "home" / "Downloads").string());

    const fs::path text = writeFile("x.txt", "hello");
    // A choice with no usable file is not a cancel: it answers queued 0, and the refusal is both
    // logged and kept as an error result.
    dialog.queue({text.string()});
    EXPECT_EQ(call("t3kImportFiles"), json({{"ok", false}, {"queued", 0}}));
    EXPECT_EQ(lastLogged(), "x.txt: not imported -- only .nam, .wav and .zip files");
    EXPECT_EQ(queue.statusJson(0)["results"].back()["error"], true);

    // The upper-case extension checks that matching ignores case. Of the three files chosen next,
    // the text file in the middle is skipped without stopping the one after it.
    const fs::path a = writeFile("A.NAM", "a"), b = writeFile("b.nam", "bb");
    dialog.queue({a.string(), text.string(), b.string()});
    EXPECT_EQ(call("t3kImportFiles"), json({{"ok", true}, {"queued", 2}}));
    ASSERT_TRUE(vesh::test::waitForWorker(queue));
    const auto imports = vesh::test::recordedImports();
    ASSERT_EQ(imports.size(), 2u);
    // The importer gets the chosen path itself, not a staged copy, so the originals must still
    // exist after the import, as checked below.
    EXPECT_EQ(imports[0].file, a);
    EXPECT_EQ(imports[0].bytes, "a");
    EXPECT_EQ(imports[0].source.how, "file");
    EXPECT_EQ(imports[0].source.downloadName, "A.NAM");
    EXPECT_EQ(imports[0].source.pageUrl, "");
    EXPECT_EQ(imports[1].file, b);
    for (const fs::path& chosen : {a, b, text}) EXPECT_TRUE(fs::exists(chosen)) << chosen;

    // No Downloads folder: the dialog opens in the system's own place.
    fs::remove(dir.path() / "home" / "Downloads");
    call("t3kImportFiles");
    EXPECT_EQ(dialog.requests().back().startFolder, "");
}

TEST_F(Tone3000Functions, WindowImportButtonUsesTheSameDialog) {
    // The hook is emptied before the window opens; the command must still reach the scripted
    // dialog and the queue.
    windows.services().importFiles = nullptr;
    BrowserWindow* w = open(kOwner);
    dialog.queue({writeFile("c.wav", "RIFF").string()});
    w->onCommand(107);
    EXPECT_EQ(w->statusText, "Importing 1 file(s)\u2026");
    ASSERT_EQ(dialog.requests().size(), 1u);
    EXPECT_EQ(dialog.requests()[0].title, "Import TONE3000 downloads (.nam, .wav, .zip)");
    ASSERT_TRUE(vesh::test::waitForWorker(queue));
    EXPECT_EQ(vesh::test::recordedImports().size(), 1u);
}

TEST_F(Tone3000Functions, DropFunctionsPassTheirArgumentsToTheQueue) {
    // The second argument is the announced size, 3 bytes, which the one chunk below fills exactly:
    // its text is base64 for "abc", and received counts the decoded bytes.
    const json begun = call("t3kDropBegin", json::array({"Take 1.nam", 3}));
    ASSERT_EQ(begun["ok"], true) << begun.dump();
    const std::uint64_t id = begun["id"];
    // An id sent as text reads as 0.
    EXPECT_EQ(call("t3kDropChunk", json::array({std::to_string(id), "YWJj"})),
              json({{"ok", false}, {"error", "unknown upload"}}));
    EXPECT_EQ(call("t3kDropChunk", json::array({id, "YWJj"})), json({{"ok", true}, {"received", 3}}));
    EXPECT_EQ(call("t3kDropEnd", json::array({id})), json({{"ok", true}, {"queued", 1}}));
    // The worker imports on its own thread, so the recorded imports are complete only after this
    // wait.
    ASSERT_TRUE(vesh::test::waitForWorker(queue));
    const auto imports = vesh::test::recordedImports();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].bytes, "abc");
    EXPECT_EQ(imports[0].source.how, "drop");
    EXPECT_EQ(imports[0].source.downloadName, "Take 1.nam");

    // A missing name reads as empty text and so has no accepted extension. The id sent as text on
    // the next line reads as 0, which matches no upload.
    EXPECT_EQ(call("t3kDropBegin"), json({{"ok", false}, {"error", "only .nam, .wav and .zip files can be imported"}}));
    EXPECT_EQ(call("t3kDropEnd", json::array({"1"})), json({{"ok", false}, {"error", "unknown upload"}}));

    // Abort answers the same with or without an upload to stop.
    EXPECT_EQ(call("t3kDropAbort"), json({{"ok", true}}));
    // Announces 10 bytes and sends none, so the upload stays open and is counted until the abort.
    const json other = call("t3kDropBegin", json::array({"cab.wav", 10}));
    ASSERT_EQ(other["ok"], true);
    EXPECT_EQ(call("t3kStatus")["uploads"], 1);
    EXPECT_EQ(call("t3kDropAbort", json::array({other["id"]})), json({{"ok", true}}));
    EXPECT_EQ(call("t3kStatus")["uploads"], 0);
    // Neither the imported upload nor the aborted one may leave a folder behind.
    EXPECT_TRUE(fs::is_empty(stagingRoot()));
}

TEST_F(Tone3000Functions, ClearBrowserDataAnswersHowItSignedOut) {
    struct Case {
        std::function<void()> arrange;
        std::string how;
        bool ok;
        std::string message;
    };
    // Taken in the third case and still held in the fourth, so it has to live outside the steps.
    ProfileLock other;
    // The order matters, as each step builds on the state the one before it left: an open window,
    // then a profile folder with no window, then a profile locked elsewhere, then a lock together
    // with a marker that cannot be written.
    const Case cases[] = {
        {[&] {
             // With a window open, the data is cleared through its browser engine.
             call("t3kOpenBrowser");
             ready(0);
         },
         "cleared", true,
         "Signed out: the TONE3000 window's cookies, site data and cache are deleted."},
        {[&] {
             // With the window gone and the profile unlocked, the folder itself can be deleted.
             windows.closeWindowOf(kOwner);
             fs::create_directories(profile() / "EBWebView");
         },
         "deleted", true, "Signed out: the TONE3000 browser data on this computer is deleted."},
        {[&] { ASSERT_TRUE(other.acquire(profile())); }, "pending", true,
         "The TONE3000 browser data is in use by another program; it is cleared when a TONE3000 window opens "
         "next."},
        {[&] {
             // Removes the marker left by the pending case and puts a folder with content in its
             // place, so a marker file can be neither written nor swapped in there.
             fs::remove(clearMarkerPath(profile()));
             fs::create_directories(clearMarkerPath(profile()) / "x");
         },
         "failed", false,
         "The TONE3000 browser data is in use by another program and could not be marked for clearing; close the "
         "other program and sign out again."},
    };
    for (const Case& c : cases) {
        // An ASSERT that fails inside a step leaves only that lambda, so the call below still runs
        // and reports its own mismatch.
        c.arrange();
        EXPECT_EQ(call("t3kClearBrowserData"), json({{"ok", c.ok}, {"how", c.how}, {"message", c.message}}));
    }
}

}  // namespace
