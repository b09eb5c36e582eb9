/*
 * Drives browser windows over the fixture's fake engines: a test opens a window, finishes its
 * engine request and fires the engine's events by hand, watching navigations, status text, log and
 * staged files. Downloads pass from the event through a staging folder into the import queue.
 * Sign-out clears open windows, deletes an unused profile, or leaves a marker beside a locked one,
 * which the next first window acts on.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "plugin/library/source_urls.h"
#include "plugin/tone3000/browser_profile.h"
#include "plugin/tone3000/browser_window.h"
#include "tests/plugin/tone3000/browser_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh::tone3000;
using vesh::platform::WebDownloadEnd;
using vesh::platform::WebProcessFailure;
using vesh::test::FakeDownload;
using BrowserWebView = vesh::test::BrowserFixture;

TEST_F(BrowserWebView, OnlyWebPagesOpen) {
    BrowserWindow* w = open(1);
    ready(0);
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"about:blank", true},
        {"ABOUT:Blank", true},
        {"https://accounts.example.org/x", true},
        {"about:config", false},
        {"file:///x", false},
        {"data:text/html,x", false},
    };
    for (const auto& c : cases) {
        // A status written for this address would replace quiet, so an allowed one is seen to stay
        // silent.
        w->setStatus("quiet", false);
        EXPECT_EQ(events(0).navigationStarting(c.url), c.allowed) << c.url;
        if (c.allowed) {
            EXPECT_EQ(w->statusText, "quiet");
        } else {
            EXPECT_EQ(w->statusText, "Not opened (not a web page): " + c.url);
            EXPECT_TRUE(w->statusIsError);
        }
    }
    const std::string longUrl = "file:///" + std::string(200, 'x');
    events(0).navigationStarting(longUrl);
    EXPECT_EQ(w->statusText, "Not opened (not a web page): " + longUrl.substr(0, 120));
    EXPECT_FALSE(events(0).permissionRequested("camera"));
}

TEST_F(BrowserWebView, NewWindowsNeedAGestureAndAreRouted) {
    BrowserWindow* w = open(1);
    auto* engine = ready(0);
    struct Case {
        std::string url;
        bool gesture;
        bool inPlace, outside;
    };
    // With a gesture, the service's own pages load in the same window and other web pages go to
    // the desktop's browser. Without one the popup goes nowhere, and a javascript address is
    // dropped even with one. The long address has 229 characters, of which the status shows 160.
    const Case cases[] = {
        {"https://shop.tone3000.test/a", true, true, false},
        {"https://accounts.example.org/" + std::string(200, 'p'), true, false, true},
        {"https://accounts.example.org/popup", false, false, false},
        {"javascript:alert(1)", true, false, false},
    };
    for (const auto& c : cases) {
        opened.clear();
        // Forgets the navigation to the home page made when the engine got ready, along with those
        // of earlier cases.
        engine->navigations.clear();
        w->setStatus("quiet", false);
        events(0).newWindowRequested(c.url, c.gesture);
        EXPECT_EQ(engine->navigations.size(), c.inPlace ? 1u : 0u) << c.url;
        EXPECT_EQ(opened.size(), c.outside ? 1u : 0u) << c.url;
        EXPECT_EQ(w->statusText, c.outside ? "Opened in your browser: " + c.url.substr(0, 160) : "quiet");
    }
}

TEST_F(BrowserWebView, EngineFailures) {
    BrowserWindow* w = open(1);
    engines.fail(0, "no display");
    EXPECT_TRUE(w->failed);
    EXPECT_EQ(w->statusText, "The TONE3000 window needs WebKitGTK (no display). Use Open in my browser.");

    engines.refuse = true;
    // Command 103 depends on the window's condition: in a failed window it asks for a new engine,
    // with a live one it reloads the page.
    w->onCommand(103);
    EXPECT_TRUE(w->failed);
    EXPECT_EQ(w->statusText, "The TONE3000 window needs WebKitGTK. Use Open in my browser.");
    engines.refuse = false;

    w->onCommand(103);
    auto* engine = ready(1);
    // The page is gone but the engine is still usable, so the window does not count as failed.
    events(1).processFailed(WebProcessFailure::PageExited);
    EXPECT_FALSE(w->failed);
    EXPECT_EQ(w->statusText, "The page stopped working. Click Reload.");
    w->onCommand(103);
    EXPECT_EQ(engine->navigations.back(), "<reload>");

    BrowserServices& s = windows.services();
    // Must be set before the window opens. openBrowser still succeeds without a profile folder;
    // the window itself shows the failure.
    s.profileFolder = [] { return fs::path(); };
    open(2);
    BrowserWindow* noProfile = windows.findWindowOf(2);
    EXPECT_TRUE(noProfile->failed);
    EXPECT_EQ(noProfile->statusText,
              "No folder for the TONE3000 browser profile (local data folder not found). Use Open in my browser.");
}

struct Offer {
    std::string url, disposition, proposed;
    std::int64_t total;
};

// Leaves file empty, so a test can tell by it whether the window accepted the download and chose a
// place.
std::shared_ptr<FakeDownload> offered(const Offer& o) {
    auto d = std::make_shared<FakeDownload>();
    d->url = o.url;
    d->disposition = o.disposition;
    d->proposed = o.proposed;
    d->total = o.total;
    return d;
}

TEST_F(BrowserWebView, DownloadsAreFilteredByPageTypeAndSize) {
    BrowserWindow* w = open(1);
    ready(0);
    auto& ev = events(0);
    const std::string cdn = "https://cdn.tone3000.test/f/";
    struct Case {
        std::string page;
        Offer offer;
        bool taken;
        std::string message;
    };
    // 268435456 bytes are exactly 256 MB and pass, one more does not; a zip may have 1024 MB. The
    // page and the download's own address both count: d.nam fails by its page, e.nam by its plain
    // http address.
    const Case cases[] = {
        {"https://www.tone3000.test/m", {cdn + "a.wav", "", "", 268435456}, true, ""},
        {"https://www.tone3000.test/m", {cdn + "b.wav", "", "", 268435457}, false,
         "b.wav: not downloaded -- larger than 256 MB"},
        {"https://www.tone3000.test/m", {cdn + "c.zip", "", "", 2147483648LL}, false,
         "c.zip: not downloaded -- larger than 1024 MB"},
        {"https://www.tone3000.test/m", {cdn, "", "", 0}, false,
         "download: not downloaded -- only .nam, .wav and .zip files go into the library (use Open in my browser for "
         "other files)"},
        {"https://evil.example/", {cdn + "d.nam", "", "", 0}, false,
         "d.nam: not downloaded -- only downloads from tone3000.test pages go into the library"},
        {"https://www.tone3000.test/m", {"http://cdn.tone3000.test/e.nam", "", "", 0}, false,
         "e.nam: not downloaded -- only downloads from tone3000.test pages go into the library"},
    };
    for (const auto& c : cases) {
        ev.addressChanged(c.page);
        auto d = offered(c.offer);
        EXPECT_EQ(ev.downloadStarting(d), c.taken) << c.offer.url;
        if (!c.taken) {
            EXPECT_EQ(lastLogged(), c.message);
            EXPECT_EQ(w->statusText, c.message);
            EXPECT_TRUE(w->statusIsError);
            EXPECT_TRUE(d->file.empty());
        }
    }
    EXPECT_EQ(w->downloads.size(), 1u);
}

TEST_F(BrowserWebView, DownloadsAreStagedAndQueued) {
    BrowserWindow* w = open(1);
    ready(0);
    auto& ev = events(0);
    ev.addressChanged("https://user:pw@www.tone3000.test/models/9?token=abc");
    // The address has no usable file name, so the name comes from the disposition. On disk the
    // file is download.wav in a folder starting with dl-, with just the extension taken over in
    // lower case; X.WAV lives on in the messages and the import record.
    auto d = offered({"https://cdn.tone3000.test/get?id=1", "attachment; filename=\"X.WAV\"", "", 12});
    ASSERT_TRUE(ev.downloadStarting(d));
    EXPECT_EQ(d->file.filename(), "download.wav");
    EXPECT_EQ(d->file.parent_path().filename().string().rfind("dl-", 0), 0u);
    EXPECT_EQ(w->statusText, "Downloading X.WAV\u2026");
    // Plays the engine's part. The temporary closes at the end of the statement, so the bytes are
    // on disk before the download ends.
    std::ofstream(d->file) << "RIFF";
    ev.downloadEnded(d, WebDownloadEnd::Completed, 0);
    EXPECT_EQ(w->statusText, "Importing X.WAV\u2026");
    EXPECT_TRUE(w->downloads.empty());
    // The import runs on the queue's worker, so the records are read after it has finished.
    ASSERT_TRUE(vesh::test::waitForWorker(queue));
    const auto imports = vesh::test::recordedImports();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].bytes, "RIFF");
    EXPECT_EQ(imports[0].source.how, "browser");
    EXPECT_EQ(imports[0].source.downloadName, "X.WAV");
    // The page address carried user:pw, which must not reach the stored source.
    EXPECT_EQ(imports[0].source.pageUrl.find("pw"), std::string::npos);
    EXPECT_EQ(imports[0].source.downloadUrl, OlvarenVesh::cleanSourceUrl(d->url));
}

TEST_F(BrowserWebView, InterruptedDownloadsAreReportedAndUnstaged) {
    BrowserWindow* w = open(1);
    ready(0);
    auto& ev = events(0);
    ev.addressChanged("https://www.tone3000.test/m");
    struct Case {
        std::string name;
        WebDownloadEnd end;
        int reason;
        std::int64_t received;  // run past the limit: the watchdog stops it
        std::string message;
    };
    // The last row starts with a total of 0, which passes the first size check, and then receives
    // 1073741825 bytes, one more than 1024 MB. It ends as a user's cancel, yet the message gives
    // the size, so the window must remember that it did the stopping.
    const Case cases[] = {
        {"u.nam", WebDownloadEnd::UserCancelled, 0, 0, "u.nam: download cancelled"},
        {"n.nam", WebDownloadEnd::Interrupted, 7, 0, "n.nam: the download failed (reason 7)"},
        {"big.zip", WebDownloadEnd::UserCancelled, 0, 1073741825, "big.zip: not downloaded -- larger than 1024 MB"},
    };
    for (const auto& c : cases) {
        auto d = offered({"https://cdn.tone3000.test/" + c.name, "", "", 0});
        ASSERT_TRUE(ev.downloadStarting(d));
        const auto folder = d->file.parent_path();
        if (c.received) {
            d->received = c.received;
            w->refreshStatus();
            EXPECT_TRUE(d->cancelled);
        }
        ev.downloadEnded(d, c.end, c.reason);
        EXPECT_EQ(lastLogged(), c.message);
        EXPECT_EQ(w->statusText, c.message);
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST_F(BrowserWebView, SignOutClearsOpenWindowsOrWaits) {
    BrowserWindow* a = open(1);
    auto* engineA = ready(0);
    events(0).addressChanged("https://shop.tone3000.test/cart");
    BrowserWindow* b = open(2);  // still starting
    // Window b has no engine to clear yet, so it is marked and clears when ready; the reply is
    // still cleared.
    nlohmann::json reply = windows.clearBrowserData();
    EXPECT_EQ(reply["how"], "cleared");
    EXPECT_EQ(engineA->cookieClears, 1);
    // The origins of the home page, the bare domain and the page the window is on.
    EXPECT_EQ(engineA->clearedOrigins,
              (std::vector<std::string>{"https://www.tone3000.test", "https://tone3000.test",
                                        "https://shop.tone3000.test"}));
    ASSERT_EQ(engineA->cacheClears.size(), 1u);
    // Clearing the cache finishes by callback; the window goes home and reports the sign-out once
    // that has run.
    engineA->cacheClears[0]();
    EXPECT_EQ(engineA->navigations.back(), home);
    EXPECT_EQ(a->statusText, "Signed out: this window's cookies, site data and cache are deleted.");

    EXPECT_TRUE(b->clearPending);
    auto* engineB = ready(1);
    EXPECT_EQ(engineB->cookieClears, 1);
    EXPECT_TRUE(engineB->navigations.empty());  // the page comes after the clearing
    engineB->cacheClears.at(0)();
    EXPECT_EQ(engineB->navigations, std::vector<std::string>{home});
}

TEST_F(BrowserWebView, SignOutWithoutAWindow) {
    // With no window open and no lock held, the profile can be deleted on the spot.
    fs::create_directories(profile() / "EBWebView");
    EXPECT_EQ(windows.clearBrowserData()["how"], "deleted");
    EXPECT_FALSE(fs::exists(profile()));

    // Another program holds the profile.
    ProfileLock other;
    ASSERT_TRUE(other.acquire(profile()));
    nlohmann::json reply = windows.clearBrowserData();
    EXPECT_EQ(reply["how"], "pending");
    EXPECT_EQ(reply["ok"], true);
    EXPECT_TRUE(fs::exists(clearMarkerPath(profile())));

    // Still held at the next first window: it clears once ready.
    BrowserWindow* w = open(1);
    EXPECT_TRUE(w->clearPending);
    auto* engine = ready(0);
    EXPECT_EQ(engine->cookieClears, 1);
    // The marker goes once the engine is ready and clearing, so a later window does not sign out
    // again.
    EXPECT_FALSE(fs::exists(clearMarkerPath(profile())));
    windows.closeWindowOf(1);

    // Released by then: the profile is deleted before the window starts.
    ASSERT_TRUE(windows.clearBrowserData()["how"] == "pending");
    other.release();
    // A new entry in the profile shows whether the folder was really deleted on opening.
    fs::create_directories(profile() / "Cache");
    w = open(1);
    EXPECT_FALSE(w->clearPending);
    EXPECT_FALSE(fs::exists(profile() / "Cache"));
    EXPECT_FALSE(fs::exists(clearMarkerPath(profile())));
}

// An engine that is ready before create returns.
struct AtOnceFactory : vesh::test::FakeWebEngineFactory {
    vesh::test::FakeWebEngine* last = nullptr;
    bool create(const fs::path& p, void* parent, vesh::platform::WebEngineEvents ev, Done done) override {
        // The base class records the request first; finish then runs its callback, so the window
        // hears of its engine while still inside create.
        FakeWebEngineFactory::create(p, parent, std::move(ev), std::move(done));
        last = finish(requests.size() - 1);
        return true;
    }
};

TEST_F(BrowserWebView, PendingSignOutReachesAnEngineReadyAtOnce) {
    AtOnceFactory atOnce;
    windows.services().engines = &atOnce;
    ProfileLock other;
    ASSERT_TRUE(other.acquire(profile()));
    ASSERT_EQ(windows.clearBrowserData()["how"], "pending");
    open(1);
    ASSERT_NE(atOnce.last, nullptr);
    EXPECT_EQ(atOnce.last->cookieClears, 1);
    EXPECT_FALSE(fs::exists(clearMarkerPath(profile())));
    // atOnce dies with this function, ahead of the fixture's TearDown, so the window has to be
    // closed here.
    windows.closeWindowOf(1);
}

// WebKit's engine is ready before create returns; a second navigation
// right behind the first could leave its fresh view showing neither page.
TEST_F(BrowserWebView, AnEngineReadyAtOnceOpensOnThePageWithOneNavigation) {
    AtOnceFactory atOnce;
    windows.services().engines = &atOnce;
    struct Case {
        std::string url;
        std::string shown;
    };
    const Case cases[] = {{"", home}, {"https://www.tone3000.test/models/7", "https://www.tone3000.test/models/7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        open(1, c.url);
        ASSERT_NE(atOnce.last, nullptr);
        EXPECT_EQ(atOnce.last->navigations, std::vector<std::string>{c.shown});
        windows.closeWindowOf(1);
    }
}

TEST_F(BrowserWebView, SignOutFailsWhenTheMarkerCannotBeWritten) {
    ProfileLock other;
    ASSERT_TRUE(other.acquire(profile()));
    // A folder where the marker file should go.
    fs::create_directories(clearMarkerPath(profile()) / "x");
    // The lock rules out deleting now and the folder rules out a marker for later, so nothing is
    // left but to report failure.
    nlohmann::json reply = windows.clearBrowserData();
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["how"], "failed");
}

}  // namespace
