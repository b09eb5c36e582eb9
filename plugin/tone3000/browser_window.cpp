/*
 * Opens, finds and closes embedded browser windows, one map entry per owner key, and runs their
 * toolbar, title and status line. openBrowser() either reuses the window of its owner key or goes
 * through createBrowserWindow(), which builds the window object, creates the frame, enters the
 * window in windowMap and then starts the web engine. Frame events come back through a shared
 * Alive token, so a late event finds null instead of a deleted window. A timer event polls the
 * downloads and the import queue for the status line. windowMapMutex guards the map and the
 * closing flag, while the window's other state belongs to the frame's thread.
 */
#include "plugin/tone3000/browser_window.h"

#include <codecvt>
#include <cstdio>
#include <locale>
#include <mutex>

#include "platform/gtk_browser_frame.h"
#include "platform/known_folders.h"
#include "platform/module_ref.h"
#include "platform/open_uri.h"
#include "plugin/tone3000/browser_profile.h"
#include "plugin/tone3000/browser_urls.h"
#include "plugin/tone3000/import_queue.h"
#include "plugin/tone3000/tone3000_functions.h"

namespace OlvarenVesh::tone3000 {

using vesh::platform::FrameArea;
using vesh::platform::FrameSpec;

// Also the status line that Reload puts back when it restarts the engine.
const char* const kInitialStatus =
    "Sign in with your own TONE3000 account. Downloads (.nam, .wav, .zip) go into your Vesh library: "
    "Captures/Tone3000 and IRs/Tone3000.";

namespace {

// The frame hands these ids back through its command event, and onCommand() switches on them.
constexpr int kBack = 101, kForward = 102, kReload = 103, kHome = 104, kOpenExternal = 106, kImport = 107,
              kSignOut = 108;
constexpr const char* kTitle = "TONE3000 - OlvarenVesh";
constexpr std::size_t kTitleUnits = 120;

int mulDiv(int n, unsigned num, unsigned den) {
    // Rounds to nearest like the window system's own scaling.
    const long long p = static_cast<long long>(n) * num;
    // Half of the divisor is added away from zero before the division truncates. At 120 DPI, 26
    // gives (3120 + 48) / 96 = 33, and -26 gives -33. The cast keeps den / 2 from turning the
    // negative branch into unsigned arithmetic.
    return static_cast<int>((p >= 0 ? p + den / 2 : p - static_cast<long long>(den / 2)) / den);
}

}  // namespace

BrowserWindows& BrowserWindows::instance() {
    // An object of the module, gone with it: a heap one would outlive the
    // module's unload as a leak. Windows are closed before the last release.
    static BrowserWindows windows{BrowserServices{}};
    return windows;
}

BrowserWindows::BrowserWindows(BrowserServices services) : services_(std::move(services)) {}

ImportQueue& BrowserWindows::queue() { return services_.queue ? *services_.queue : ImportQueue::instance(); }

// The token holds this object's address, which is why the window must not be copied or moved.
BrowserWindow::BrowserWindow() : alive(std::make_shared<Alive>()) { alive->window = this; }

int BrowserWindow::scale(int n) const { return mulDiv(n, dpi, 96); }

// The result may be empty when there is no local data folder, so callers must be ready for an
// empty path.
std::filesystem::path BrowserWindows::profileFolder() const {
    if (services_.profileFolder) return services_.profileFolder();
    std::string message;
    const auto local = vesh::platform::localDataFolder(message);
    if (local.empty()) return {};
    return local / "OlvarenVesh" / "tone3000-browser";
}

bool BrowserWindows::openInDefaultBrowser(const std::string& url) const {
    // Checked before the opener is chosen, so a replaced openUri gets web addresses too and
    // nothing else.
    if (!isWebAddress(url)) return false;
    if (services_.openUri) return services_.openUri(url);
    std::string message;
    return vesh::platform::openUri(url, message);
}

std::string toNarrow(const std::u16string& text) {
    if (text.empty()) return {};
    // With error strings given to its constructor, the converter returns one of them for malformed
    // text instead of throwing std::range_error.
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> conv("", u"");
    return conv.to_bytes(text);
}

std::u16string toWide(const std::string& text) {
    if (text.empty()) return {};
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> conv("", u"");
    return conv.from_bytes(text);
}

void pinModule() {
    static std::once_flag once;
    // A failed take is not tried again: the lambda still returns normally, which counts as done
    // for call_once.
    std::call_once(once, [] {
        // The first take pins the module for the rest of the process.
        std::string message;
        if (vesh::platform::ModuleRef::take(reinterpret_cast<const void*>(&pinModule), message))
            vesh::platform::ModuleRef::release();
    });
}

// On a 1920 x 1080 work area at 144 DPI the wanted size is 1770 x 1290. The height is capped to
// 1040, which puts the window at left + 75, top + 20. The 480 x 360 floor is not scaled and wins
// over the cap, so on a work area narrower than 480 the window hangs over both sides equally.
FrameArea browserWindowArea(const FrameArea& work, unsigned dpi) {
    if (dpi == 0) dpi = 96;
    FrameArea r;
    r.width = std::max(480, std::min(mulDiv(1180, dpi, 96), work.width - 40));
    r.height = std::max(360, std::min(mulDiv(860, dpi, 96), work.height - 40));
    r.left = work.left + (work.width - r.width) / 2;
    r.top = work.top + (work.height - r.height) / 2;
    return r;
}

// The unit is chosen before rounding: 1572864 gives "1.5 MB", while 1048575 is still below the
// step and gives "1024 KB".
std::string formatSize(std::int64_t bytes) {
    char text[64];
    if (bytes >= 1048576)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    else
        std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1024.0);
    return text;
}

// Reads the window's state without touching the frame, because it runs before the frame exists.
// The dpi field must be set by then, since it scales the sizes: 720 becomes 1080 at 144 DPI.
FrameSpec BrowserWindow::createControls(const FrameArea& area) const {
    FrameSpec spec;
    spec.title = kTitle;
    spec.area = area;
    spec.dpi = dpi;
    spec.minWidth = scale(720);
    spec.minHeight = scale(420);
    spec.toolbarHeight = scale(44);
    spec.statusHeight = scale(26);
    spec.status = statusText;
    spec.statusIsError = statusIsError;
    // Each id here has its case in onCommand(); an id without one would end in the default branch
    // and do nothing.
    spec.buttons = {
        {kBack, "Back", "go-previous", "Back (Alt+Left)", false},
        {kForward, "Forward", "go-next", "Forward (Alt+Right)", false},
        {kReload, "Reload", "view-refresh", "Reload (F5)"},
        {kHome, "Home", "go-home", "TONE3000 home page"},
        {kOpenExternal, "Open in my browser", "",
         "Open this page in your own browser (some sign-in options, e.g. Google, don't work in an embedded window)"},
        {kImport, "Import files\u2026", "", "Import .nam, .wav or .zip files you downloaded elsewhere"},
        {kSignOut, "Sign out / clear data", "",
         "Sign out of TONE3000 here: delete this window's cookies, site data and cache"},
    };
    return spec;
}

// The text is kept as well as shown, because refreshStatus() later decides from the stored text
// and error flag whether it may be replaced.
void BrowserWindow::setStatus(const std::string& text, bool isError) {
    statusText = text;
    statusIsError = isError;
    if (frame) frame->setStatus(text, isError);
}

void BrowserWindow::showFailure(const std::string& text) {
    // This flag makes the Reload command restart the engine rather than ask the present one to
    // reload.
    failed = true;
    setStatus(text, true);
}

// Runs on each timer event and picks one text by rank: a running download, then the newest import
// result, then a plain importing note. With several downloads, the one with the highest id is
// shown, because the loop overwrites the line in map order.
void BrowserWindow::refreshStatus() {
    std::string line;
    std::vector<std::shared_ptr<vesh::platform::WebDownload>> toCancel;
    for (auto& [id, d] : downloads) {
        const std::int64_t received = d.operation->receivedBytes();
        const std::int64_t total = d.operation->totalBytes();
        // The flag lets a download be cancelled once, even if it is still in the map at the next
        // tick.
        if (received > 0 && received > d.limitBytes && !d.cancelledForSize) {
            // Size watchdog: a size that was not announced ran past the limit.
            d.cancelledForSize = true;
            toCancel.push_back(d.operation);
            continue;
        }
        windows->queue().downloadProgress(
            id, nlohmann::json{{"name", d.source.downloadName}, {"received", received}, {"total", total}});
        line = "Downloading " + d.source.downloadName + "  " + formatSize(received);
        // A total below 1 means no usable size, so the line stays at "Downloading amp.nam  512 KB"
        // without the "of" part.
        if (total >= 1) line += " of " + formatSize(total);
    }
    // Cancelled after the loop, so that a cancel which reports back at once cannot change the
    // downloads map while it is being walked. The shared pointers keep the operations alive until
    // then.
    for (auto& op : toCancel) op->cancel();

    // Asks for results newer than the last one seen; the returned sequence number is where the
    // next tick starts, so a result is not fetched twice.
    const nlohmann::json status = windows->queue().statusJson(lastResultSeq);
    if (status.contains("seq") && status["seq"].is_number_unsigned()) lastResultSeq = status["seq"].get<std::uint64_t>();
    if (!line.empty()) {
        setStatus(line, false);
        return;
    }
    const auto results = status.value("results", nlohmann::json::array());
    if (results.is_array() && !results.empty()) {
        const auto& last = results.back();
        const std::string summary = last.contains("summary") && last["summary"].is_string() ? last["summary"].get<std::string>() : "";
        const bool ok = last.contains("ok") && last["ok"].is_boolean() && last["ok"].get<bool>();
        setStatus(summary, !ok);
        return;
    }
    const auto importing = status.value("importing", 0);
    // Leaves an error on show, and also a text that already starts with "Importing", such as the
    // one with the file count from the import command.
    if (importing >= 1 && !statusIsError && statusText.rfind("Importing", 0) != 0) setStatus("Importing\u2026", false);
}

void BrowserWindow::updateNavButtons() {
    if (!frame) return;
    // Without an engine both buttons are disabled, which is the state right after the window is
    // created.
    frame->setButtonEnabled(kBack, engine && engine->canGoBack());
    frame->setButtonEnabled(kForward, engine && engine->canGoForward());
}

void BrowserWindow::updateTitle() {
    if (!frame) return;
    // A page titled "Amps" gives "Amps - TONE3000 - OlvarenVesh"; a page without a title leaves
    // the plain window title.
    frame->setTitle(pageTitle.empty() ? std::string(kTitle) : toNarrow(pageTitle) + " - " + kTitle);
}

void BrowserWindow::navigate(const std::string& url) {
    const std::string target = url.empty() ? windows->homeUrl() : url;
    // Anything but a web address is dropped silently; openBrowser() checks beforehand so that its
    // caller gets an error text.
    if (!isWebAddress(target)) return;
    if (engine)
        engine->navigate(target);
    else
        pendingUrl = target;
}

void BrowserWindow::bringToFront() {
    if (frame) frame->bringToFront();
}

// Stores the value for later scale() calls; 0 counts as 96, as it does at creation.
void BrowserWindow::onDpiChanged(unsigned newDpi) { dpi = newDpi ? newDpi : 96; }

void BrowserWindow::onCommand(int id) {
    switch (id) {
    case kBack:
        if (engine) engine->goBack();
        break;
    case kForward:
        if (engine) engine->goForward();
        break;
    case kReload:
        // After a failure, or with no engine, the view is closed and started afresh. The current
        // address is put into pendingUrl first, the same place navigate() uses while there is no
        // engine.
        if (!failed && engine) {
            engine->reload();
        } else {
            pendingUrl = currentUrl;
            closeWebView();
            setStatus(kInitialStatus, false);
            startWebView();
        }
        break;
    case kHome:
        navigate(windows->homeUrl());
        break;
    case kOpenExternal: {
        // A page outside the TONE3000 domain, such as another site's sign-in page, is not handed
        // over; the home page opens instead.
        const std::string url = isTone3000Url(currentUrl, windows->domain()) ? currentUrl : windows->homeUrl();
        if (windows->openInDefaultBrowser(url))
            setStatus("Opened in your browser. Downloaded files can come in with Import files\u2026", false);
        break;
    }
    case kImport: {
        // The local copy keeps the token alive when the window is destroyed during the dialog.
        // After the dialog no member may be read until the token has been checked.
        const auto token = alive;
        // The frame has no window id a file dialog could be owned by.
        const auto& importFiles = windows->services().importFiles;
        const nlohmann::json reply =
            importFiles ? importFiles(*this) : importFilesDialog(windows->queue(), vesh::platform::DialogOwner{});
        if (token->window != this) break;  // destroyed while the dialog was open
        // The type is checked before the value is read, since get() would throw on a mismatch. A
        // missing count is taken as 0 and leaves the status line as it was.
        const auto queued = reply.contains("queued") && reply["queued"].is_number() ? reply["queued"].get<long long>() : 0;
        if (queued > 0) setStatus("Importing " + std::to_string(queued) + " file(s)\u2026", false);
        break;
    }
    case kSignOut: {
        const auto token = alive;
        const bool ok = frame && frame->confirm(
            "Sign out of TONE3000 in this window and delete its cookies, site data and cache?", "TONE3000");
        // The answer may arrive after the window is gone, so the token is tested before windows is
        // used.
        if (!ok || token->window != this) break;
        const nlohmann::json reply = windows->clearBrowserData();
        const std::string message = reply.contains("message") && reply["message"].is_string() ? reply["message"].get<std::string>() : "";
        const bool good = reply.contains("ok") && reply["ok"].is_boolean() && reply["ok"].get<bool>();
        setStatus(message, !good);
        break;
    }
    default:
        break;
    }
}

// Must run before the object is deleted. The engine is closed while the token still points here;
// after that, callbacks holding the token find null.
void BrowserWindow::onDestroy() {
    closeWebView();
    alive->window = nullptr;
    std::lock_guard<std::mutex> lock(windows->windowMapMutex);
    auto it = windows->windowMap.find(owner);
    // The entry may already belong to a newer window that openBrowser() made while this one's
    // close was on its way, so it is erased only if it still points here.
    if (it != windows->windowMap.end() && it->second == this) windows->windowMap.erase(it);
}

// The lock covers the lookup alone. The returned pointer is good until the window is destroyed, so
// it should be used on the window's thread.
BrowserWindow* BrowserWindows::findWindowOf(std::uint64_t owner) {
    std::lock_guard<std::mutex> lock(windowMapMutex);
    auto it = windowMap.find(owner);
    return it == windowMap.end() ? nullptr : it->second;
}

bool BrowserWindows::isBrowserOpen(std::uint64_t owner) {
    BrowserWindow* w = findWindowOf(owner);
    return w && w->frame;
}

std::string BrowserWindows::currentPage(std::uint64_t owner) {
    BrowserWindow* w = findWindowOf(owner);
    return w ? w->currentUrl : std::string();
}

// On failure returns null with error set and leaves no map entry. On success the window belongs to
// its frame, so the caller must not delete it.
BrowserWindow* BrowserWindows::createBrowserWindow(std::uint64_t owner, void* ownerWindow, std::string& error,
                                                   bool clearPending, const std::string& firstUrl) {
    pinModule();
    auto* frames = services_.frames;
    if (!frames) {
        // Made on the first call that needs it and then shared, so a set with its own frame
        // factory does not build the GTK one.
        static const auto gtkFrames = vesh::platform::makeGtkBrowserFrameFactory();
        frames = gtkFrames.get();
    }
    if (!frames->available()) {
        error = "the TONE3000 window could not be created (window class)";
        return nullptr;
    }
    unsigned dpi = frames->dpi(ownerWindow);
    if (dpi == 0) dpi = 96;
    const FrameArea area = browserWindowArea(frames->workArea(ownerWindow), dpi);

    // The frame owns the window's life: it is freed when the frame reports
    // its destruction, after the map entry is gone.
    auto* window = new BrowserWindow;
    window->windows = this;
    window->owner = owner;
    window->dpi = dpi;
    // Starting from the current count keeps results from before this window out of its status
    // line: with 7 logged, the first one it can show is number 8.
    window->lastResultSeq = queue().resultCount();
    // Set before the engine starts: an engine may be ready at once.
    window->clearPending = clearPending;
    window->pendingUrl = firstUrl;
    // The events capture this token rather than the window pointer, because the frame may still
    // call them after the window has been deleted.
    const auto token = window->alive;
    vesh::platform::FrameEvents events;
    events.command = [token](int id) {
        if (token->window) token->window->onCommand(id);
    };
    events.timer = [token] {
        if (token->window) token->window->refreshStatus();
    };
    events.dpiChanged = [token](unsigned d) {
        if (token->window) token->window->onDpiChanged(d);
    };
    events.closeRequested = [token] {
        // Destroying the frame ends in the destroyed event, which deletes the window, so nothing
        // may touch the window after this call.
        if (token->window && token->window->frame) token->window->frame->destroy();
    };
    events.destroyed = [token] {
        BrowserWindow* w = token->window;
        if (!w) return;
        w->onDestroy();
        w->frame = nullptr;  // the frame frees itself once this returns
        delete w;
    };
    // release() gives up ownership because the frame frees itself; a smart pointer kept here would
    // free it a second time.
    window->frame = frames->create(ownerWindow, window->createControls(area), std::move(events)).release();
    if (!window->frame) {
        // Cleared before the delete, so an event function still held somewhere finds null.
        window->alive->window = nullptr;
        delete window;
        error = "the TONE3000 window could not be created";
        return nullptr;
    }
    window->updateNavButtons();
    {
        std::lock_guard<std::mutex> lock(windowMapMutex);
        // Replaces the entry of a window still closing under the same key. It is set before the
        // engine starts, so the window can be found even if the engine is ready at once.
        windowMap[owner] = window;
    }
    window->startWebView();
    return window;
}

bool BrowserWindows::openBrowser(std::uint64_t owner, void* parentWindow, const std::string& url, std::string& error) {
    // An empty address is allowed: it means the home page for a new window and no navigation for
    // an open one.
    if (!url.empty() && !isWebAddress(url)) {
        error = "not a web address";
        return false;
    }
    BrowserWindow* window = nullptr;
    {
        // A window whose posted close is still on its way is gone by the
        // time the page would show: a new one takes its place.
        std::lock_guard<std::mutex> lock(windowMapMutex);
        auto it = windowMap.find(owner);
        if (it != windowMap.end() && !it->second->closing) window = it->second;
    }
    if (window && window->frame) {
        window->bringToFront();
        if (url.empty()) return true;
    } else {
        bool empty = false;
        {
            std::lock_guard<std::mutex> lock(windowMapMutex);
            empty = windowMap.empty();
        }
        bool clearLater = false;
        const auto profile = profileFolder();
        const auto marker = clearMarkerPath(profile);
        std::error_code ec;
        // The profile can be deleted from disk only while no window uses it, and a window still
        // closing counts as one. If the deletion fails, the new window is told to clear the site
        // data through its engine instead.
        if (empty && !marker.empty() && std::filesystem::exists(marker, ec) && !deleteProfile(profile)) clearLater = true;
        // The engine starts on the page: a second navigation right after
        // the first could leave a fresh WebKit view showing neither.
        window = createBrowserWindow(owner, parentWindow, error, clearLater, url);
        return window != nullptr;
    }
    window->navigate(url);
    return true;
}

void BrowserWindows::closeWindowOf(std::uint64_t owner) {
    vesh::platform::BrowserFrame* frame = nullptr;
    {
        // The lock must be gone before destroy() is called below: that leads to onDestroy(), which
        // locks this same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(windowMapMutex);
        auto it = windowMap.find(owner);
        if (it == windowMap.end() || !it->second->frame) return;
        frame = it->second->frame;
        // From another thread the window may go any moment after the lock
        // is released, so the close is posted while the entry still stands.
        if (!frame->onOwnThread()) {
            it->second->closing = true;
            frame->postClose();
            return;
        }
    }
    // The window's own thread: nothing else can destroy it meanwhile.
    frame->destroy();
}

}  // namespace OlvarenVesh::tone3000
