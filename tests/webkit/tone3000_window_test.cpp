// The TONE3000 window with its real GTK frame and WebKitGTK engine against
// a local HTTPS imitation of the site, on a virtual display (CTest case
// webkit_tone3000_window). The service is 127.0.0.1; "localhost" reaches
// the same server and plays a foreign site.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk_start.h"
#include "platform/webkit_engine.h"
#include "plugin/library/download_import.h"
#include "plugin/library/zip_writer.h"
#include "plugin/tone3000/browser_profile.h"
#include "plugin/tone3000/browser_window.h"
#include "plugin/tone3000/import_queue.h"
#include "tests/plugin/tone3000/queue_test_support.h"
#include "tests/support/https/test_certificates.h"
#include "tests/support/https/tone_test_site.h"
#include "tests/support/recording_xdg_open.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

// Last: Xlib's macros clash with GoogleTest's names.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "tests/webkit/trusting_engine_setup.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh::tone3000;
using nlohmann::json;
using vesh::test::ToneTestSite;

// SetUp makes this host the window's TONE3000 domain, so pages served under the other name count
// as foreign although the same server answers both.
constexpr const char* kService = "127.0.0.1";
constexpr const char* kOther = "localhost";

const std::string kNam = R"({"architecture": "WaveNet", "weights": []})";
// The explicit length of 16 (four groups of four bytes) keeps the NUL bytes. Built from the bare
// literal, the string would end after five bytes, at the first NUL.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);

// Files the queue was handed, in order.
std::mutex gImportedMutex;
// Shared by all tests of the process, so SetUp empties it before each one. Read and write it only
// with gImportedMutex held.
std::vector<fs::path> gImported;
// The import function given to the queue: it notes the staged path, then runs the real import, so
// tests see both what was handed over and what reached the library.
json recordingImport(const fs::path& file, const OlvarenVesh::DownloadSource& source,
                     const OlvarenVesh::ImportLimits& limits) {
    {
        // The lock covers the push only. Held across the import, it would make a test that looks
        // at the list wait for the whole import.
        std::lock_guard lock(gImportedMutex);
        gImported.push_back(file);
    }
    return OlvarenVesh::importDownloadedFile(file, source, limits);
}

// Builds a zip in memory from name and content pairs. The result is an empty string if the writer
// cannot open.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    OlvarenVesh::ZipWriter writer;
    std::string zip;
    if (!writer.open()) return zip;
    for (const auto& [name, bytes] : entries) writer.add(name, bytes);
    writer.finish(zip);
    return zip;
}

// Runs the main loop until `done` holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, int ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        // At most 200 events per round, so a main loop that always has work still lets `done` and
        // the deadline be checked. The call does not block, and the inner loop ends early once
        // nothing is pending.
        for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // One last check after the deadline, so a condition met by the final events still counts. With
    // ms = 0 no events run and this check is the whole call. A `done` that always returns false
    // turns the function into a fixed pause that keeps GTK running.
    return done();
}

// Depth-first search for the first web view at or below `widget`; null if there is none. The view
// is borrowed from the widget tree, and only the list of children is freed here.
WebKitWebView* findView(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !found; c = c->next) found = findView(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// The browser window is recognised among the process's toplevels by its widget name. Null while no
// such window is open.
GtkWidget* frameWindow() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item && !found; item = item->next)
        if (std::string(gtk_widget_get_name(GTK_WIDGET(item->data))) == "vesh-t3k") found = GTK_WIDGET(item->data);
    g_list_free(all);
    return found;
}

// Buttons carry their command id as object data under "vesh-id". A button without that data reads
// as 0, so 0 is no usable id to search for.
GtkWidget* findButton(GtkWidget* widget, int id) {
    if (GTK_IS_BUTTON(widget) && GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "vesh-id")) == id) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c && !found; c = c->next) found = findButton(GTK_WIDGET(c->data), id);
    g_list_free(children);
    return found;
}

// The toolbar's Back (101) or Forward (102) button as the user sees it.
bool buttonEnabled(int id) {
    // A missing window or button also gives false, the same answer as a greyed-out button.
    GtkWidget* window = frameWindow();
    GtkWidget* button = window ? findButton(window, id) : nullptr;
    return button && gtk_widget_get_sensitive(button);
}

// Looked up afresh on each call, because the window and its view can go away while the main loop
// runs.
WebKitWebView* windowView() {
    GtkWidget* window = frameWindow();
    return window ? findView(window) : nullptr;
}

// Completion callback for the script in linksInViewport. `data` is a heap-allocated shared_ptr,
// which the unique_ptr takes over and frees. The shared optional behind it stays valid even if the
// caller has stopped waiting before the answer comes.
void takeAnswer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<std::optional<bool>>> answer(static_cast<std::shared_ptr<std::optional<bool>>*>(data));
    // A script error gives a null value, which is stored as false: the answer has arrived, and it
    // is no. A non-null value belongs to the caller, hence the unref below.
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    **answer = value && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
}

// The page's viewport holds every link clickLink aims at: the web process
// hit-tests a click against its own layout, which follows the view's size
// some time after the load.
bool linksInViewport(int ms = 20000) {
    // The seven steps cover links 0 to 6, the highest index a test clicks. A test page with a
    // further link needs a larger factor here.
    const std::string script = "innerWidth>=" + std::to_string(ToneTestSite::kLinkLeft + ToneTestSite::kLinkWidth) +
                               "&&innerHeight>=" +
                               std::to_string(ToneTestSite::kLinkTop + ToneTestSite::kLinkStep * 7);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        WebKitWebView* view = windowView();
        if (!view) return false;
        // A new answer for each round, so a late reply to an earlier question cannot be taken for
        // the current one.
        auto answer = std::make_shared<std::optional<bool>>();
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, &takeAnswer,
                                            new std::shared_ptr<std::optional<bool>>(answer));
        // May be negative when the deadline passes between the loop check and here. It is clamped
        // to 0 below, which still gives the answer one check.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        // A reply of false means the layout has not caught up yet, so the loop asks again until
        // the time is up.
        if (pumpUntil([&] { return answer->has_value(); }, std::max(left, 0)) && answer->value_or(false)) return true;
    }
    return false;
}

// A real button click (press and release) on the i-th link of the page.
void clickLink(int i) {
    // The ASSERTs in this helper leave only the helper. The calling test goes on and notices the
    // missing click by its own later checks.
    WebKitWebView* view = windowView();
    ASSERT_NE(view, nullptr);
    GtkWidget* widget = GTK_WIDGET(view);
    GdkWindow* window = gtk_widget_get_window(widget);
    ASSERT_NE(window, nullptr);
    // The middle of the link, in the view's own coordinates. The links are stacked at a fixed
    // step, so link 2 lies two steps below link 0.
    int x = ToneTestSite::kLinkLeft + ToneTestSite::kLinkWidth / 2;
    int y = ToneTestSite::kLinkTop + ToneTestSite::kLinkStep * i + ToneTestSite::kLinkHeight / 2;
    // A widget without a GdkWindow of its own draws into an ancestor's window, and event positions
    // are relative to that window. The widget's offset must then be added or the click lands
    // elsewhere.
    if (!gtk_widget_get_has_window(widget)) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        x += a.x;
        y += a.y;
    }
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    // The pointer moves to the link first, then presses and releases at the same spot, in the
    // order a real mouse would deliver.
    for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        if (type == GDK_MOTION_NOTIFY) {
            // gdk_event_free drops the event's reference to the window, so the event needs one of
            // its own.
            e->motion.window = GDK_WINDOW(g_object_ref(window));
            e->motion.time = GDK_CURRENT_TIME;
            e->motion.x = x;
            e->motion.y = y;
        } else {
            e->button.window = GDK_WINDOW(g_object_ref(window));
            e->button.time = GDK_CURRENT_TIME;
            e->button.x = x;
            e->button.y = y;
            e->button.button = 1;
            // The state describes the buttons held just before the event: none at the press,
            // button 1 at the release.
            e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        }
        // These events are made by hand, so the pointer device that a real event would carry has
        // to be filled in too.
        gdk_event_set_device(e, pointer);
        gtk_main_do_event(e);
        gdk_event_free(e);
        // Gives the web process a moment to take in each event before the next one follows.
        pumpUntil([] { return false; }, 30);
    }
}

// The web page processes below this process, found by their name.
std::vector<pid_t> webProcesses() {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        std::getline(comm, text);
        // The kernel cuts a process name to 15 characters, so "WebKitWebProcess" with its 16
        // appears without the final s.
        if (text.rfind("WebKitWebProces", 0) != 0) continue;
        // Only our own descendants.
        pid_t pid = std::stoi(name);
        // Climbs from parent to parent until it meets this process or reaches pid 1. Looking at
        // the direct parent alone would miss a web process started through a helper in between.
        for (pid_t p = pid; p > 1;) {
            std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The name in brackets may itself hold spaces or brackets, so the fields are read from
            // the last ')' on. In "42 (a) b) S 7" the remainder is "S 7": state S, parent 7.
            const auto close = line.rfind(')');
            // A process that has ended meanwhile leaves an empty line. It is dropped from the
            // search.
            if (close == std::string::npos) break;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == ::getpid()) {
                found.push_back(pid);
                break;
            }
            p = parent;
        }
    }
    return found;
}

// Regular files with this extension (dot included) at any depth, in no particular order. A missing
// folder gives an empty list rather than an exception.
std::vector<fs::path> filesBelow(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == extension) out.push_back(it->path());
    return out;
}

// The certificate and the site are made once for the suite, while each test gets its own temporary
// folder, queue and windows. Tests go through show() and clickLink() to act, then watch the
// queue's results, the window's status text and the site's request log.
class Tone3000Window : public ::testing::Test {
protected:
    static inline std::unique_ptr<vesh::test::TestCa> ca;
    static inline vesh::test::PemPair certificate;
    static inline std::unique_ptr<ToneTestSite> site;

    static void SetUpTestSuite() {
        // Without a display nothing is built. SetUp then skips each test before `site` is used.
        if (!std::getenv("VESH_XVFB")) return;
        ca = std::make_unique<vesh::test::TestCa>("Vesh test site CA");
        certificate = ca->issue(kOther);
        // The zip holds one capture and one impulse response, so a single download must fill both
        // library folders.
        site = std::make_unique<ToneTestSite>(
            certificate, vesh::test::ToneSiteFiles{kNam, kWav, zipOf({{"amp/Lead.nam", kNam}, {"cab/Room.wav", kWav}})});
    }
    static void TearDownTestSuite() {
        site.reset();
        ca.reset();
    }

    // Members are built in this order and destroyed in reverse. `library` reads dir.path(), so
    // `dir` must come first. `windows` is given pointers to `engines` and `queue`, so it must stay
    // below both and go before them.
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv library{"VESH_LIBRARY_DIR", (dir.path() / "lib").string()};
    std::unique_ptr<vesh::test::RecordingXdgOpen> xdgOpen;
    ImportQueue queue{ImportQueueParts{&recordingImport}};
    std::unique_ptr<vesh::platform::WebEngineFactory> engines;
    std::unique_ptr<BrowserWindows> windows;  // built in SetUp, once there is a display
    // Not owned here. show() sets it from findWindowOf(1), and after closeWindowOf(1) it must not
    // be used until it is set again.
    BrowserWindow* window = nullptr;

    fs::path profile() const { return dir.path() / "local" / "tone3000-browser"; }
    // Where a download is staged until it is imported or dropped. The tests expect it to be empty
    // once a download is settled.
    fs::path incoming() const { return dir.path() / "lib" / "Captures" / "Tone3000" / ".incoming"; }
    std::string at(const std::string& path, const char* host = kService) const { return site->url(host, path); }

    void SetUp() override {
        if (!std::getenv("VESH_XVFB"))
            GTEST_SKIP() << "needs a display: runs under xvfb-run in the CTest case webkit_tone3000_window";
        // If this fails, the test body is skipped but TearDown still runs, with `engines` null.
        ASSERT_TRUE(vesh::platform::startGtk());
        xdgOpen = std::make_unique<vesh::test::RecordingXdgOpen>();
        {
            std::lock_guard lock(gImportedMutex);
            gImported.clear();
        }
        // This engine accepts the test certificate for both host names. The default factory does
        // not, which CertificateWithoutTrustFailsTheLoad relies on.
        engines = vesh::platform::makeWebKitEngineFactory(std::make_unique<vesh::test::TrustingEngineSetup>(
            certificate.certificate, std::vector<std::string>{kService, kOther}));
        BrowserServices s;
        s.engines = engines.get();
        s.queue = &queue;
        s.settings.tone3000Domain = kService;
        s.settings.tone3000Home = at("/");
        s.profileFolder = [this] { return profile(); };
        windows = std::make_unique<BrowserWindows>(std::move(s));
    }

    void TearDown() override {
        // Null when the test was skipped or GTK did not start: there is no window to close.
        if (!engines) return;
        // The window goes first, the main loop then handles what closing set off, and last the
        // queue's worker is waited for, all before the temporary folder is removed with the
        // fixture.
        windows->closeWindowOf(1);
        pumpUntil([] { return false; }, 50);
        EXPECT_TRUE(vesh::test::waitForWorker(queue));
    }

    // Opens the window (or reuses it) on `url` and waits for the page.
    void show(const std::string& url) {
        std::string error;
        // Owner id 1 stands for the same window throughout the tests, which is why a second call
        // reuses it.
        ASSERT_TRUE(windows->openBrowser(1, nullptr, url, error)) << error;
        window = windows->findWindowOf(1);
        ASSERT_NE(window, nullptr);
        waitForPage(url);
    }
    void waitForPage(const std::string& url) {
        // The address has to match exactly and loading must be over. If the wanted page is already
        // showing, this holds at once, so a test that reloads a page needs a further sign such as
        // the title or the request count.
        ASSERT_TRUE(pumpUntil([&] {
            WebKitWebView* view = windowView();
            return window->currentUrl == url && view && !webkit_web_view_is_loading(view);
        })) << "showing " << window->currentUrl << ", wanted " << url << "; status: " << window->statusText;
        ASSERT_TRUE(linksInViewport()) << url;
    }

    json results() { return queue.statusJson(0)["results"]; }
    bool waitForResults(std::size_t n) {
        // Waits for idle as well as for the count, so an import still running does not disturb the
        // checks that follow. More than n results also pass.
        return pumpUntil([&] { return results().size() >= n && queue.statusJson(0)["importing"] == 0; }, 30000);
    }
    bool lastRequestHadCookie(const std::string& path) {
        // Searched from the newest request back, so the answer concerns the latest visit to the
        // path.
        const auto all = site->requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->path == path) return it->cookie.find("t3k_session=signed-in") != std::string::npos;
        // Fails the test outright, since a plain false would satisfy an EXPECT_FALSE although the
        // page was never asked for.
        ADD_FAILURE() << "no request for " << path;
        return false;
    }
    std::size_t requestCount(const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : site->requests()) n += r.path == path;
        return n;
    }
};

// The four clicks share one window and one queue, so the results add up and each step waits for
// one more than the last.
TEST_F(Tone3000Window, DownloadsLandInTheLibraryOrAreRefused) {
    show(at("/tone"));
    const fs::path captures = dir.path() / "lib" / "Captures" / "Tone3000";
    const fs::path irs = dir.path() / "lib" / "IRs" / "Tone3000";

    // The .nam: staged in a dl- folder of its own, imported, cleaned up.
    clickLink(0);
    ASSERT_TRUE(waitForResults(1)) << window->statusText;
    json r = results().back();
    EXPECT_EQ(r.value("ok", false), true) << r.dump();
    {
        std::lock_guard lock(gImportedMutex);
        ASSERT_EQ(gImported.size(), 1u);
        EXPECT_EQ(gImported[0].filename(), "download.nam");
        // The path is incoming/dl-.../download.nam, so two steps up is the staging folder itself.
        EXPECT_EQ(gImported[0].parent_path().parent_path(), incoming());
        // rfind with position 0 tests for a prefix. For process 4321 the folder name must begin
        // with "dl-4321-".
        EXPECT_EQ(gImported[0].parent_path().filename().string().rfind("dl-" + std::to_string(::getpid()) + "-", 0), 0u)
            << gImported[0];
    }
    const auto nams = filesBelow(captures, ".nam");
    ASSERT_EQ(nams.size(), 1u);
    EXPECT_EQ(nams[0].filename(), "Clean Tone.nam");
    bool sawRecord = false;
    for (const auto& entry : fs::directory_iterator(nams[0].parent_path())) {
        const std::string name = entry.path().filename().string();
        // ".tone3000.json" has 14 characters. The length check comes first because size() - 14 is
        // unsigned and would wrap round for a shorter name.
        if (name.size() < 14 || name.substr(name.size() - 14) != ".tone3000.json") continue;
        sawRecord = true;
        const std::string text = vesh::test::readFile(entry.path());
        EXPECT_NE(text.find("\"browser\""), std::string::npos) << text;
        EXPECT_NE(text.find(at("/tone")), std::string::npos) << text;
        // The record keeps the page's address, but neither of these words may end up on disk with
        // it.
        EXPECT_EQ(text.find("token"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
    EXPECT_TRUE(sawRecord);
    EXPECT_TRUE(fs::is_empty(incoming()));
    EXPECT_FALSE(fs::exists(dir.path() / "Downloads"));

    // A .wav named only by its address, then a zip that fills both kinds.
    clickLink(1);
    ASSERT_TRUE(waitForResults(2)) << window->statusText;
    EXPECT_EQ(results().back().value("ok", false), true) << results().back().dump();
    const auto wavs = filesBelow(irs, ".wav");
    ASSERT_EQ(wavs.size(), 1u);
    EXPECT_EQ(wavs[0].filename(), "cab.wav");
    clickLink(2);
    ASSERT_TRUE(waitForResults(3)) << window->statusText;
    r = results().back();
    EXPECT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r["captures"].size(), 1u) << r.dump();
    EXPECT_EQ(r["irs"].size(), 1u) << r.dump();
    // One .nam from the first click and one from the zip. The .wav count below adds up the same
    // way.
    EXPECT_EQ(filesBelow(captures, ".nam").size(), 2u);
    EXPECT_EQ(filesBelow(irs, ".wav").size(), 2u);

    // Another type never starts.
    clickLink(3);
    ASSERT_TRUE(waitForResults(4)) << window->statusText;
    const std::string refused = "notes.txt: not downloaded -- only .nam, .wav and .zip files go into the library "
                                "(use Open in my browser for other files)";
    EXPECT_EQ(results().back().value("summary", ""), refused);
    EXPECT_EQ(window->statusText, refused);
    EXPECT_TRUE(fs::is_empty(incoming()));
    std::lock_guard lock(gImportedMutex);
    // The .nam, the .wav and the zip reached the import; the refused text file did not.
    EXPECT_EQ(gImported.size(), 3u);
}

TEST_F(Tone3000Window, UnannouncedSizeIsStoppedByTheWatchdog) {
    show(at("/tone"));
    clickLink(4);
    ASSERT_TRUE(waitForResults(1)) << window->statusText;
    EXPECT_EQ(results().back().value("summary", ""), "huge.wav: not downloaded -- larger than 256 MB");
    // The staged file may go slightly later than the result appears, so this is polled.
    EXPECT_TRUE(pumpUntil([&] { return fs::is_empty(incoming()); }, 5000));
    // Stopped after the limit, long before the stream's end.
    EXPECT_GT(site->streamedBytes(), 268435456u);
    EXPECT_LT(site->streamedBytes(), ToneTestSite::kStreamBytes);
    std::lock_guard lock(gImportedMutex);
    EXPECT_TRUE(gImported.empty());
}

// Stopped (as the watchdog does) and closed with the window before WebKit
// has answered the stop: the download is cancelled once, the window's
// close is what the user is told, and the view goes once WebKit is done.
TEST_F(Tone3000Window, DownloadStoppedThenClosedWithTheWindow) {
    show(at("/tone"));
    clickLink(4);
    // Waits for the first bytes, so that the stop below hits a download that is really running.
    ASSERT_TRUE(pumpUntil([&] {
        return !window->downloads.empty() && window->downloads.begin()->second.operation->receivedBytes() > 0;
    })) << window->statusText;
    WebKitWebView* view = windowView();
    ASSERT_NE(view, nullptr);
    // GObject sets `view` to null when the view is destroyed, which is how the wait below learns
    // that it has gone.
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));

    // No main loop runs between the cancel and the close, so WebKit cannot report the stop in
    // between. Pumping here would lose the case under test.
    window->downloads.begin()->second.operation->cancel();
    windows->closeWindowOf(1);
    window = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return view == nullptr; }));
    pumpUntil([] { return false; }, 200);  // any answer still on its way
    // A view that is still alive would later write to this local variable, so the weak pointer has
    // to be taken back first.
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));

    // The download is ended from two sides but must be reported exactly once.
    ASSERT_EQ(results().size(), 1u) << results().dump();
    EXPECT_EQ(results().back().value("summary", ""), "huge.wav: download stopped (the TONE3000 window was closed)");
    std::lock_guard lock(gImportedMutex);
    EXPECT_TRUE(gImported.empty());
}

TEST_F(Tone3000Window, DownloadFromAnotherSiteIsRefused) {
    show(at("/tone", kOther));
    // The same link that succeeds in the first test. Only the host of the page differs.
    clickLink(0);
    ASSERT_TRUE(waitForResults(1)) << window->statusText;
    EXPECT_EQ(results().back().value("summary", ""),
              "Clean Tone.nam: not downloaded -- only downloads from 127.0.0.1 pages go into the library");
    std::error_code ec;
    // A refused download may leave the staging folder uncreated, which is as good as empty.
    EXPECT_TRUE(!fs::exists(incoming(), ec) || fs::is_empty(incoming()));
}

TEST_F(Tone3000Window, HistoryFileLinksAndPermissions) {
    show(at("/"));
    EXPECT_FALSE(buttonEnabled(101));
    window->navigate(at("/tone"));
    waitForPage(at("/tone"));
    // The button may follow the page load with a delay, so its state is polled.
    EXPECT_TRUE(pumpUntil([] { return buttonEnabled(101); }));
    EXPECT_FALSE(buttonEnabled(102));
    // Commands use the ids of the toolbar buttons, so this is a press on Back.
    window->onCommand(101);
    waitForPage(at("/"));
    EXPECT_TRUE(pumpUntil([] { return buttonEnabled(102); }));
    window->onCommand(102);
    waitForPage(at("/tone"));
    EXPECT_EQ(toNarrow(window->pageTitle), "Tone");

    // The engine itself never lets a web page open a file: link; an
    // address of another scheme reaches the rules, as does a file: address
    // asked for directly.
    clickLink(5);
    // A link that does nothing gives no event to wait for, so some time passes before the address
    // is checked.
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(window->currentUrl, at("/tone"));
    clickLink(6);
    EXPECT_TRUE(pumpUntil([&] { return window->statusText == "Not opened (not a web page): ftp://127.0.0.1/notes.txt"; },
                          5000))
        << window->statusText;
    // Goes to the engine directly, past the window's own navigate().
    window->engine->navigate("file:///etc/hostname");
    EXPECT_TRUE(pumpUntil([&] { return window->statusText == "Not opened (not a web page): file:///etc/hostname"; },
                          5000))
        << window->statusText;
    EXPECT_EQ(window->currentUrl, at("/tone"));

    window->navigate(at("/mic"));
    waitForPage(at("/mic"));
    // The page reports through its title, which changes once its request for the microphone is
    // answered. NotAllowedError is the browser's name for a refused permission.
    EXPECT_TRUE(pumpUntil([&] { return toNarrow(window->pageTitle) != "mic:asking"; }));
    EXPECT_EQ(toNarrow(window->pageTitle), "mic:NotAllowedError");
}

TEST_F(Tone3000Window, NewWindowsOpenInPlaceOrInTheDesktopBrowser) {
    struct Case {
        int link;
        bool inPlace;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, true}, {3, false}};
    // Requests counted before the first popup page loads, to compare with at the end.
    const std::size_t micBefore = requestCount("/mic");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        show(at("/popup"));
        // The log of an earlier round would otherwise be taken for this one's. Removing a file
        // that does not exist is no error.
        fs::remove(xdgOpen->log());
        clickLink(c.link);
        if (c.inPlace) {
            waitForPage(at("/tone"));
            EXPECT_FALSE(fs::exists(xdgOpen->log()));
            continue;
        }
        const auto call = xdgOpen->firstCall();
        // The command and a single argument, the address.
        ASSERT_EQ(call.size(), 2u);
        EXPECT_EQ(call[1], at("/", kOther));
        EXPECT_EQ(window->currentUrl, at("/popup"));
        EXPECT_EQ(window->statusText, "Opened in your browser: " + at("/", kOther));
    }
    // The page's own window.open calls without a click went nowhere.
    EXPECT_EQ(requestCount("/mic"), micBefore);
}

// Sign-out has three outcomes here: "cleared" with the window open, "deleted" with it closed and
// the profile free, and "pending" while another process holds the profile.
TEST_F(Tone3000Window, SignOutWithTheWindowOpenClosedOrInUse) {
    show(at("/"));
    // The second visit must find what the first one stored. Otherwise the "store:new" after the
    // sign-out would prove nothing.
    for (const char* seen : {"store:new", "store:had"}) {
        window->navigate(at("/store"));
        waitForPage(at("/store"));
        EXPECT_TRUE(pumpUntil([&] { return toNarrow(window->pageTitle) == seen; })) << toNarrow(window->pageTitle);
    }
    window->navigate(at("/tone"));
    waitForPage(at("/tone"));
    ASSERT_TRUE(lastRequestHadCookie("/tone"));
    // The session keeps its cookies in the profile, which is locked meanwhile.
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(profile() / "EBWebView" / "Cookies.sqlite"); }));
    EXPECT_TRUE(isProfileLocked(profile()));

    // The first visit to the home page carried no session either. The count must therefore rise
    // before the cookie check, or that check could read the old request.
    const std::size_t homes = requestCount("/");
    EXPECT_EQ(windows->clearBrowserData()["how"], "cleared");
    // clearBrowserData has already returned; the deletion is finished only when the status text
    // says so.
    ASSERT_TRUE(pumpUntil([&] {
        return window->statusText == "Signed out: this window's cookies, site data and cache are deleted.";
    })) << window->statusText;
    waitForPage(at("/"));
    ASSERT_GT(requestCount("/"), homes);
    EXPECT_FALSE(lastRequestHadCookie("/"));
    window->navigate(at("/store"));
    waitForPage(at("/store"));
    EXPECT_TRUE(pumpUntil([&] { return toNarrow(window->pageTitle) == "store:new"; })) << toNarrow(window->pageTitle);

    // Signed in again (the home page set the cookie), then the window goes.
    window->navigate(at("/tone"));
    waitForPage(at("/tone"));
    ASSERT_TRUE(lastRequestHadCookie("/tone"));
    windows->closeWindowOf(1);
    pumpUntil([] { return false; }, 200);
    ASSERT_TRUE(fs::exists(profile()));
    EXPECT_FALSE(isProfileLocked(profile()));
    // WebKit's storage may still write into the profile for a moment after
    // the window went (slowly under a sanitizer); meanwhile a sign-out marks
    // the profile for the next window instead, and asking again deletes it.
    std::string how;
    EXPECT_TRUE(pumpUntil([&] { return (how = windows->clearBrowserData()["how"]) == "deleted"; })) << how;
    EXPECT_FALSE(fs::exists(profile()));
    // Opens /tone directly, because the home page would set a new cookie before the check.
    show(at("/tone"));
    EXPECT_FALSE(lastRequestHadCookie("/tone"));
    windows->closeWindowOf(1);
    pumpUntil([] { return false; }, 200);

    // Another process holds the profile.
    int ready[2], release[2];
    // Two pipes keep the processes in step: the child reports on `ready` that it has the lock and
    // keeps it until the parent writes to `release`.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Worked out before the fork. Only the forking thread lives on in the child, so a lock held by
    // another thread, such as the allocator's, would stay held; the child therefore makes system
    // calls only and leaves through _exit.
    const std::string lock = profileLockPath(profile()).string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the file itself, since a flock belongs to the open file and an inherited
        // descriptor would share the parent's lock. Without O_CREAT this needs the lock file left
        // by the earlier windows.
        const int fd = ::open(lock.c_str(), O_RDWR);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has answered, so the sign-out below surely meets a held lock.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_EQ(windows->clearBrowserData()["how"], "pending");
    // The marker records the wish to sign out, while the profile itself stays untouched as long as
    // it is in use.
    EXPECT_TRUE(fs::exists(clearMarkerPath(profile())));
    EXPECT_TRUE(fs::exists(profile()));
    (void)!::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(Tone3000Window, CertificateWithoutTrustFailsTheLoad) {
    auto plain = vesh::platform::makeWebKitEngineFactory();
    // Swapped before the window opens, so the window gets an engine that does not know the test
    // certificate.
    windows->services().engines = plain.get();
    const std::size_t before = requestCount("/tone");
    std::string error;
    // show() would not do here: it waits for a page that loads and has its links in view.
    ASSERT_TRUE(windows->openBrowser(1, nullptr, at("/tone"), error)) << error;
    window = windows->findWindowOf(1);
    ASSERT_TRUE(pumpUntil([&] {
        WebKitWebView* view = windowView();
        return view && webkit_web_view_get_uri(view) && !webkit_web_view_is_loading(view);
    }));
    // WebKit's own error page commits with the failed address, so the
    // address alone does not tell; what counts is that the site was never
    // asked and its page never shown.
    EXPECT_EQ(requestCount("/tone"), before);
    EXPECT_NE(toNarrow(window->pageTitle), "Tone");
    // `plain` ends with this test body, before TearDown, so the window using its engine has to be
    // gone by then.
    windows->closeWindowOf(1);
    pumpUntil([] { return false; }, 100);
}

TEST_F(Tone3000Window, EndedPageProcessIsReloaded) {
    show(at("/"));
    const auto pages = webProcesses();
    ASSERT_FALSE(pages.empty());
    // SIGKILL cannot be caught, so the page process ends as abruptly as in a crash.
    for (pid_t p : pages) ::kill(p, SIGKILL);
    ASSERT_TRUE(pumpUntil([&] { return window->statusText == "The page stopped working. Click Reload."; }))
        << window->statusText;
    EXPECT_FALSE(window->failed);
    const std::size_t homes = requestCount("/");
    window->onCommand(103);
    // The window's address has not changed, so only a new request proves that Reload (103) did
    // something.
    EXPECT_TRUE(pumpUntil([&] { return requestCount("/") > homes; }));
    waitForPage(at("/"));
    EXPECT_EQ(toNarrow(window->pageTitle), "TONE3000 Home");
}

}  // namespace
