/*
 * Exercises the TONE3000 window against fake frames, web engines and downloads. A test opens a
 * window under an owner number, takes its engine with ready(), feeds page events through events(),
 * sends toolbar commands with onCommand(), and then reads what the fakes recorded. Frames and
 * engine requests are numbered from 0 in the order they were made, so a second window or a
 * restarted engine is number 1. Fake frames stay readable after their window is destroyed, which
 * is how the closing tests check the outcome; a BrowserWindow pointer must not be used after that.
 */
#include "plugin/tone3000/browser_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "plugin/tone3000/tone3000_browser.h"
#include "tests/plugin/tone3000/browser_test_support.h"

namespace {

using namespace OlvarenVesh::tone3000;
using vesh::platform::FrameArea;
using vesh::platform::WebProcessFailure;
using vesh::test::FakeDownload;
using BrowserWindowTest = vesh::test::BrowserFixture;

// The wanted size is 1180 by 860 at 96 DPI, scaled by the DPI, cut to the work area less 40 and
// then raised to a floor of 480 by 360. In the second case 500 by 390 leaves 460 by 350, so the
// floor wins. Centring adds half of the spare room to the work area's corner: 100 + (500 - 480) /
// 2 = 110 and 50 + (390 - 360) / 2 = 65.
TEST(BrowserWindowArea, CappedToTheWorkAreaAndCentred) {
    struct Case {
        FrameArea work;
        unsigned dpi;
        FrameArea want;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, 96, {370, 110, 1180, 860}},
        {{100, 50, 500, 390}, 96, {110, 65, 480, 360}},        // smaller than the minimum: overhangs
        {{0, 0, 3000, 2000}, 192, {320, 140, 2360, 1720}},     // room for the scaled size
        {{0, 0, 2000, 1500}, 192, {20, 20, 1960, 1460}},       // capped to the work area less 40
        {{0, 0, 1920, 1080}, 0, {370, 110, 1180, 860}},        // unknown DPI counts as 96
    };
    for (const auto& c : cases) {
        const FrameArea got = browserWindowArea(c.work, c.dpi);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.width, c.want.width) << c.work.width << " at " << c.dpi;
        EXPECT_EQ(got.height, c.want.height) << c.work.height << " at " << c.dpi;
    }
}

TEST(BrowserWindowSizes, Formatted) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {{500, "0 KB"}, {1536, "2 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
    for (const auto& c : cases) EXPECT_EQ(formatSize(c.bytes), c.text);
}

// 192 DPI doubles the sizes. The wanted width of 2360 does not fit into 2000, so the cap gives
// 2000 - 40 = 1960. The minimum size and the toolbar height are handed to the frame already
// scaled.
TEST_F(BrowserWindowTest, FrameGetsTheToolbarAndScaledSizes) {
    frames.dpiValue = 192;
    frames.work = {0, 0, 2000, 1500};
    open(1);
    const auto& spec = frames.frames.at(0)->spec;
    EXPECT_EQ(spec.title, "TONE3000 - OlvarenVesh");
    EXPECT_EQ(spec.area.width, 1960);
    EXPECT_EQ(spec.minWidth, 1440);
    EXPECT_EQ(spec.minHeight, 840);
    EXPECT_EQ(spec.toolbarHeight, 88);
    // ASSERT, because the lines below index up to button 6 and would read past the end of a
    // shorter list.
    ASSERT_EQ(spec.buttons.size(), 7u);
    EXPECT_EQ(spec.buttons[4].label, "Open in my browser");
    EXPECT_EQ(spec.buttons[5].label, "Import files\u2026");
    EXPECT_EQ(spec.buttons[6].label, "Sign out / clear data");
    EXPECT_EQ(frames.frames[0]->status, kInitialStatus);
    EXPECT_FALSE(frames.frames[0]->enabled.at(101));
    EXPECT_FALSE(frames.frames[0]->enabled.at(102));
}

// The two ways creation can fail have different texts, and neither may leave a window registered
// for the owner, or the next open would find an entry without a frame.
TEST_F(BrowserWindowTest, CreationFailuresKeepTheirTexts) {
    std::string error;
    frames.usable = false;
    EXPECT_FALSE(windows.openBrowser(1, nullptr, "", error));
    EXPECT_EQ(error, "the TONE3000 window could not be created (window class)");
    frames.usable = true;
    frames.failCreate = true;
    EXPECT_FALSE(windows.openBrowser(1, nullptr, "", error));
    EXPECT_EQ(error, "the TONE3000 window could not be created");
    EXPECT_EQ(windows.findWindowOf(1), nullptr);
    // Creation is still set to fail here, so getting this text shows that the address is checked
    // first.
    EXPECT_FALSE(windows.openBrowser(1, nullptr, "file:///etc/passwd", error));
    EXPECT_EQ(error, "not a web address");
}

TEST_F(BrowserWindowTest, OneWindowPerOwnerOnOneProfile) {
    BrowserWindow* w = open(1);
    auto* engine = ready(0);
    EXPECT_EQ(engine->navigations, std::vector<std::string>{home});
    frames.frames[0]->minimised = true;

    EXPECT_EQ(open(1), w);  // focus only
    EXPECT_EQ(frames.frames.size(), 1u);
    EXPECT_EQ(frames.frames[0]->fronts, 1);
    EXPECT_FALSE(frames.frames[0]->minimised);
    // Reopening without an address keeps the current page; another navigation would take the user
    // back to the start page.
    EXPECT_EQ(engine->navigations.size(), 1u);

    EXPECT_EQ(open(1, "https://www.tone3000.test/x"), w);
    EXPECT_EQ(engine->navigations.back(), "https://www.tone3000.test/x");

    BrowserWindow* other = open(2);
    EXPECT_NE(other, w);
    ASSERT_EQ(engines.requests.size(), 2u);
    EXPECT_EQ(engines.requests[0].profile, engines.requests[1].profile);
    EXPECT_EQ(engines.requests[0].profile, profile());
    EXPECT_TRUE(windows.isBrowserOpen(1) && windows.isBrowserOpen(2));

    frames.frames[0]->events.closeRequested();  // the close box
    EXPECT_EQ(windows.findWindowOf(1), nullptr);
    EXPECT_FALSE(windows.isBrowserOpen(1));
    EXPECT_EQ(windows.findWindowOf(2), other);
}

TEST_F(BrowserWindowTest, CloseFromAnotherThreadGoesThroughTheMainLoop) {
    // The address of a local int serves as the owner number. closeBrowser below gets the same
    // address as a controller pointer, so both calls mean the same window.
    int controllerStandIn = 0;
    const auto owner = reinterpret_cast<std::uintptr_t>(&controllerStandIn);
    open(owner);
    // Makes the frame report that the caller is on a foreign thread. The close must then be
    // posted, and the window stays open until the main loop, played here by runPostedClose,
    // handles it.
    frames.frames[0]->ownThread = false;
    std::thread([&] { windows.closeWindowOf(owner); }).join();
    EXPECT_EQ(frames.frames[0]->postedCloses, 1);
    EXPECT_TRUE(windows.isBrowserOpen(owner));
    frames.runPostedClose(0);
    EXPECT_TRUE(frames.frames[0]->destroyed);
    EXPECT_FALSE(windows.isBrowserOpen(owner));

    open(owner);  // on its own thread the controller's close destroys at once
    closeBrowser(reinterpret_cast<const OlvarenVesh::OlvarenVeshController*>(&controllerStandIn), windows);
    EXPECT_TRUE(frames.frames[1]->destroyed);
    EXPECT_EQ(windows.findWindowOf(owner), nullptr);
    windows.closeWindowOf(owner);  // nothing left: nothing happens
}

// A window whose close is already posted no longer counts as the owner's window. If open() brought
// it forward instead, the posted close would destroy the window the user had just asked for. When
// the old close finally runs, it must remove only its own window and leave the new entry for the
// same owner in place.
TEST_F(BrowserWindowTest, OpenWhileAPostedCloseIsOnItsWayMakesANewWindow) {
    BrowserWindow* closing = open(1);
    ready(0);
    frames.frames[0]->ownThread = false;
    std::thread([&] { windows.closeWindowOf(1); }).join();
    BrowserWindow* fresh = open(1, "https://www.tone3000.test/x");
    EXPECT_NE(fresh, closing);
    ASSERT_EQ(frames.frames.size(), 2u);
    EXPECT_EQ(frames.frames[0]->fronts, 0);
    frames.runPostedClose(0);
    EXPECT_TRUE(frames.frames[0]->destroyed);
    EXPECT_EQ(windows.findWindowOf(1), fresh);
    EXPECT_TRUE(windows.isBrowserOpen(1));
    EXPECT_EQ(ready(1)->navigations, std::vector<std::string>{"https://www.tone3000.test/x"});
}

// What refreshStatus shows depends on order: a running download hides new results, the newest
// download wins over older ones, and a result is shown once.
TEST_F(BrowserWindowTest, StatusStripShowsDownloadsThenResults) {
    BrowserWindow* w = open(1);
    ready(0);
    auto& ev = events(0);
    ev.addressChanged("https://www.tone3000.test/models/1");
    auto known = std::make_shared<FakeDownload>();
    known->url = "https://cdn.tone3000.test/x.nam";
    known->disposition = "attachment; filename=\"x.nam\"";
    known->total = 3145728;
    ASSERT_TRUE(ev.downloadStarting(known));
    // Half of the 3145728 bytes announced above, so the strip reads 1.5 MB of 3.0 MB.
    known->received = 1572864;
    queue.addResult("old.nam: imported", false);  // arrives while the download shows
    w->refreshStatus();
    EXPECT_EQ(w->statusText, "Downloading x.nam  1.5 MB of 3.0 MB");
    EXPECT_FALSE(w->statusIsError);
    EXPECT_EQ(frames.frames[0]->status, w->statusText);

    // This download has no total set, so the strip can show only the bytes received; 500 bytes
    // round to 0 KB.
    auto unknown = std::make_shared<FakeDownload>();
    unknown->url = "https://cdn.tone3000.test/y.wav";
    unknown->proposed = "/tmp/y.wav";
    ASSERT_TRUE(ev.downloadStarting(unknown));
    unknown->received = 500;
    w->refreshStatus();
    EXPECT_EQ(w->statusText, "Downloading y.wav  0 KB");  // the newest download shows

    ev.downloadEnded(known, vesh::platform::WebDownloadEnd::UserCancelled, 0);
    ev.downloadEnded(unknown, vesh::platform::WebDownloadEnd::UserCancelled, 0);
    // Overwriting the line first proves that the next text comes from refreshStatus and not from
    // the download events. The second round below shows that the same result does not come back.
    w->setStatus("quiet", false);
    w->refreshStatus();  // the results logged meanwhile were consumed
    EXPECT_EQ(w->statusText, "y.wav: download cancelled");
    w->setStatus("quiet", false);
    w->refreshStatus();
    EXPECT_EQ(w->statusText, "quiet");

    queue.addResult("bad.nam: not a capture", true);
    w->refreshStatus();
    EXPECT_EQ(w->statusText, "bad.nam: not a capture");
    EXPECT_TRUE(w->statusIsError);
}

TEST_F(BrowserWindowTest, ImportingLineYieldsToErrorsAndNamedImports) {
    BrowserWindow* w = open(1);
    // Hold the worker so the queue reports an import in progress.
    static std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    // The importer blocks on the gate while the test holds it. It has to be set before enqueue,
    // which starts the worker that calls it. The gate is static, so the lambda can use it without
    // a capture.
    importer = [](const std::filesystem::path&, const OlvarenVesh::DownloadSource&, const OlvarenVesh::ImportLimits&) {
        std::lock_guard<std::mutex> wait(gate);
        return nlohmann::json{{"ok", true}, {"summary", "done"}};
    };
    const auto file = dir.path() / "a.nam";
    std::ofstream(file) << "{}";
    ASSERT_TRUE(queue.enqueue(file, {"file", "", "", "a.nam"}, {}));

    struct Case {
        std::string before;
        bool error;
        std::string after;
    };
    // The general importing line replaces an ordinary text, but not one that already names the
    // file being imported, and not an error, which the user would otherwise miss.
    const Case cases[] = {
        {"quiet", false, "Importing\u2026"},
        {"Importing a.nam\u2026", false, "Importing a.nam\u2026"},
        {"something failed", true, "something failed"},
    };
    for (const auto& c : cases) {
        w->setStatus(c.before, c.error);
        w->refreshStatus();
        EXPECT_EQ(w->statusText, c.after);
    }
    // The gate must open before the wait, since the worker cannot finish while the importer is
    // blocked on it.
    hold.unlock();
    EXPECT_TRUE(vesh::test::waitForWorker(queue));
}

// The page title is cut to 120 characters before the fixed suffix is added, so a long title cannot
// push the suffix out. An empty title gives the plain window name without a leading dash.
TEST_F(BrowserWindowTest, TitleIsCutAndNamed) {
    BrowserWindow* w = open(1);
    ready(0);
    events(0).titleChanged(std::string(150, 'a'));
    EXPECT_EQ(frames.frames[0]->title, std::string(120, 'a') + " - TONE3000 - OlvarenVesh");
    EXPECT_EQ(w->pageTitle.size(), 120u);
    events(0).titleChanged("");
    EXPECT_EQ(frames.frames[0]->title, "TONE3000 - OlvarenVesh");
}

// Command 103 reloads within a living engine, but after the browser process has exited there is
// nothing left to reload, so it requests a new engine. That one starts on the last address shown,
// not on the home page.
TEST_F(BrowserWindowTest, ReloadAfterABrowserStopRestartsOnTheShownPage) {
    BrowserWindow* w = open(1);
    auto* first = ready(0);
    events(0).addressChanged("https://www.tone3000.test/models/7");
    w->onCommand(103);
    EXPECT_EQ(first->navigations.back(), "<reload>");

    events(0).processFailed(WebProcessFailure::BrowserExited);
    EXPECT_TRUE(w->failed);
    EXPECT_EQ(w->statusText, "The browser stopped. Click Reload to start it again.");
    w->onCommand(103);
    ASSERT_EQ(engines.requests.size(), 2u);
    EXPECT_FALSE(w->failed);
    EXPECT_EQ(w->statusText, kInitialStatus);
    auto* second = ready(1);
    EXPECT_EQ(second->navigations, std::vector<std::string>{"https://www.tone3000.test/models/7"});
}

// Command 106 hands the shown page to the user's own browser. For a page on a foreign host, such
// as a sign-in page, it opens the home page instead, so that address is not passed on.
TEST_F(BrowserWindowTest, OpenInMyBrowserTakesOnlyTone3000Pages) {
    BrowserWindow* w = open(1);
    ready(0);
    events(0).addressChanged("https://accounts.example.org/signin");
    w->onCommand(106);
    events(0).addressChanged("https://www.tone3000.test/models/3");
    w->onCommand(106);
    EXPECT_EQ(opened, (std::vector<std::string>{home, "https://www.tone3000.test/models/3"}));
    EXPECT_EQ(w->statusText, "Opened in your browser. Downloaded files can come in with Import files\u2026");
    w->setStatus("quiet", false);
    // When the browser cannot be started, the status must not claim that the page was opened.
    openFails = true;
    w->onCommand(106);
    EXPECT_EQ(w->statusText, "quiet");
}

// Command 108 deletes data, so a refused question must leave the cookies and the status line as
// they were.
TEST_F(BrowserWindowTest, SignOutAsksFirst) {
    BrowserWindow* w = open(1);
    auto* engine = ready(0);
    frames.frames[0]->answer = false;
    w->onCommand(108);
    EXPECT_EQ(frames.frames[0]->questions.size(), 1u);
    EXPECT_EQ(engine->cookieClears, 0);
    EXPECT_EQ(w->statusText, kInitialStatus);

    frames.frames[0]->answer = true;
    w->onCommand(108);
    EXPECT_EQ(engine->cookieClears, 1);
    EXPECT_EQ(w->statusText, "Signed out: the TONE3000 window's cookies, site data and cache are deleted.");
    EXPECT_FALSE(w->statusIsError);
}

// A question or file dialog can run for a while, and the window may be destroyed before it
// returns. The command must then check that its window still exists before touching it, so this
// test looks at the outcome through windows and the frame, not through w.
TEST_F(BrowserWindowTest, WindowDestroyedDuringAModalStepIsLeftAlone) {
    BrowserWindow* w = open(1);
    ready(0);
    frames.frames[0]->answer = true;
    frames.frames[0]->duringQuestion = [this] { windows.closeWindowOf(1); };
    w->onCommand(108);
    // Not signed out afterwards: with no window left that would delete the profile.
    EXPECT_TRUE(std::filesystem::is_directory(profile()));
    EXPECT_EQ(windows.findWindowOf(1), nullptr);
    EXPECT_TRUE(frames.frames[0]->destroyed);

    w = open(2);
    // The dialog reports two queued files after its window is gone; writing the importing line
    // would then use a destroyed window. The third window below shows the line when nothing was
    // closed.
    importDialog = [this](BrowserWindow&) {
        windows.closeWindowOf(2);
        return nlohmann::json{{"queued", 2}};
    };
    w->onCommand(107);
    EXPECT_EQ(windows.findWindowOf(2), nullptr);

    w = open(3);
    importDialog = [](BrowserWindow&) { return nlohmann::json{{"queued", 2}}; };
    w->onCommand(107);
    EXPECT_EQ(w->statusText, "Importing 2 file(s)\u2026");
}

// Closing a window cancels its running downloads, logs one line for each in starting order, and
// removes the folder of the unfinished file.
TEST_F(BrowserWindowTest, ClosingStopsRunningDownloads) {
    open(1);
    ready(0);
    auto& ev = events(0);
    ev.addressChanged("https://www.tone3000.test/models/1");
    std::vector<std::shared_ptr<FakeDownload>> running;
    for (const char* name : {"a.nam", "b.zip"}) {
        auto d = std::make_shared<FakeDownload>();
        d->url = std::string("https://cdn.tone3000.test/") + name;
        ASSERT_TRUE(ev.downloadStarting(d));
        running.push_back(d);
    }
    // Read before closing, and checked to exist, so that its absence afterwards is the work of the
    // close.
    const auto folderA = running[0]->file.parent_path();
    ASSERT_TRUE(std::filesystem::is_directory(folderA));
    windows.closeWindowOf(1);
    EXPECT_EQ(logged(), (std::vector<std::string>{"a.nam: download stopped (the TONE3000 window was closed)",
                                                  "b.zip: download stopped (the TONE3000 window was closed)"}));
    EXPECT_TRUE(running[0]->cancelled && running[1]->cancelled);
    EXPECT_FALSE(std::filesystem::exists(folderA));
}

}  // namespace
