// The web engine inside the TONE3000 window: what may be opened, which
// downloads are taken and how they reach the import queue, and sign-out.

#include <fstream>
#include <vector>

#include "platform/webkit_engine.h"
#include "plugin/core/data_folders.h"
#include "plugin/library/download_import.h"
#include "plugin/library/download_names.h"
#include "plugin/library/source_urls.h"
#include "plugin/tone3000/browser_profile.h"
#include "plugin/tone3000/browser_urls.h"
#include "plugin/tone3000/browser_window.h"
#include "plugin/tone3000/import_queue.h"
#include "plugin/tone3000/staging_folders.h"

namespace OlvarenVesh::tone3000 {

namespace {

using vesh::platform::WebDownload;
using vesh::platform::WebDownloadEnd;
using vesh::platform::WebProcessFailure;

constexpr std::int64_t kFileLimit = 268435456;   // 256 MiB
constexpr std::int64_t kZipLimit = 1073741824;   // 1 GiB

// One lock for the whole process, held while any window has an engine:
// flock locks of one process on separate descriptors would shut each other
// out, and only other processes need to see the profile in use.
struct SharedProfileLock {
    ProfileLock lock;
    // Windows that have an engine or are starting one; the lock is taken at the first and released
    // after the last.
    int users = 0;
};
SharedProfileLock& sharedLock() {
    static SharedProfileLock shared;
    return shared;
}
void takeProfileLock(const std::filesystem::path& profile) {
    auto& s = sharedLock();
    // The count rises whatever acquire returns, so every take needs exactly one drop.
    if (s.users++ == 0) s.lock.acquire(profile);
}
void dropProfileLock() {
    auto& s = sharedLock();
    if (s.users > 0 && --s.users == 0) s.lock.release();
}

void logAndShow(BrowserWindow& w, const std::string& message) {
    w.windows->queue().addResult(message, true);
    w.setStatus(message, true);
}

}  // namespace

// Only asks for an engine; the answer arrives through done in onEnvironmentCreated. From
// takeProfileLock on, this window counts as one user of the shared lock, and each way out (failed
// request, failed creation, closeWebView) has to give that up once.
void BrowserWindow::startWebView() {
    failed = false;
    const auto profile = windows->profileFolder();
    if (profile.empty()) {
        showFailure("No folder for the TONE3000 browser profile (local data folder not found). Use Open in my browser.");
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(profile, ec);

    auto* engines = windows->services().engines;
    // Without a factory in the services, all windows share one WebKit factory, created on first
    // need.
    if (!engines) {
        static const auto webkit = vesh::platform::makeWebKitEngineFactory();
        engines = webkit.get();
    }
    // The callbacks hold this token instead of the window, so an event that comes when
    // token->window is null touches no window.
    const auto token = alive;
    vesh::platform::WebEngineEvents events;
    events.navigationStarting = [token](const std::string& url) {
        // The engine needs an answer even without a window, so the plain address rule decides.
        if (!token->window) return isAllowedPage(url);
        return token->window->onNavigationStarting(url);
    };
    events.navigationCompleted = [token](bool) {
        if (token->window) token->window->updateNavButtons();
    };
    events.historyChanged = [token] {
        if (token->window) token->window->updateNavButtons();
    };
    events.addressChanged = [token](const std::string& url) {
        if (token->window) token->window->onSourceChanged(url);
    };
    events.titleChanged = [token](const std::string& title) {
        if (token->window) token->window->onDocumentTitleChanged(title);
    };
    events.newWindowRequested = [token](const std::string& url, bool gesture) {
        if (token->window) token->window->onNewWindowRequested(url, gesture);
    };
    // Every permission a page asks for is refused.
    events.permissionRequested = [](const std::string&) { return false; };
    events.processFailed = [token](WebProcessFailure failure) {
        if (token->window) token->window->onProcessFailed(failure);
    };
    events.downloadStarting = [token](const std::shared_ptr<WebDownload>& download) {
        if (!token->window) return false;
        return token->window->downloadStarting(download);
    };
    events.downloadProgress = [](const std::shared_ptr<WebDownload>&) {};  // polled by the timer
    events.downloadEnded = [token](const std::shared_ptr<WebDownload>& download, WebDownloadEnd end, int reason) {
        if (token->window) token->window->onDownloadStateChanged(download, end, reason);
    };

    // Set before create is called, because onEnvironmentCreated ignores an answer while this is
    // false, even one given from inside create.
    engineStarting = true;
    const std::uint64_t request = ++engineRequest;
    takeProfileLock(profile);
    auto done = [token, request](std::unique_ptr<vesh::platform::WebEngine> engine, const std::string& error) {
        if (token->window) token->window->onEnvironmentCreated(request, std::move(engine), error);
    };
    void* parent = frame ? frame->engineParent() : nullptr;
    const bool asked = engines && engines->create(profile, parent, std::move(events), std::move(done));
    if (!asked) {
        engineStarting = false;
        dropProfileLock();
        showFailure("The TONE3000 window needs WebKitGTK. Use Open in my browser.");
    }
}

void BrowserWindow::onEnvironmentCreated(std::uint64_t request, std::unique_ptr<vesh::platform::WebEngine> created,
                                         const std::string& error) {
    // If request 1 is closed and request 2 started, the answer to 1 fails the number test and its
    // engine is destroyed with the argument. The lock is not dropped here, since closeWebView did
    // that when it ended the start.
    if (!engineStarting || request != engineRequest) return;  // a restart or a close came first
    engineStarting = false;
    if (!created) {
        dropProfileLock();
        showFailure("The TONE3000 window needs WebKitGTK (" + error + "). Use Open in my browser.");
        return;
    }
    onController(std::move(created));
}

void BrowserWindow::onController(std::unique_ptr<vesh::platform::WebEngine> created) {
    // Stored first, because clearSiteData below refuses to work without an engine.
    engine = std::move(created);
    updateNavButtons();
    // A sign-out requested before the engine existed is done now. No page is opened in this
    // branch: onSiteDataCleared goes to the home page once the cache is cleared, and a pending
    // address is dropped.
    if (clearPending) {
        clearPending = false;
        clearSiteData();
        std::error_code ec;
        std::filesystem::remove(clearMarkerPath(windows->profileFolder()), ec);
    } else {
        navigate(pendingUrl.empty() ? windows->homeUrl() : pendingUrl);
    }
    pendingUrl.clear();
}

void BrowserWindow::closeWebView() {
    // Taken out first: cancelling may report the end of a download at once.
    auto running = std::move(downloads);
    downloads.clear();
    for (auto& [id, d] : running) {
        // An end reported from inside cancel finds no record in onDownloadStateChanged and returns
        // there, so each download gets one result line and its folder is removed once.
        d.operation->cancel();
        windows->queue().removeDownload(id);
        windows->queue().addResult(d.source.downloadName + ": download stopped (the TONE3000 window was closed)", true);
        removeFolderTree(d.folder);
    }
    // A start still under way counts too, as it already holds a share of the lock.
    const bool hadEngine = engine != nullptr || engineStarting;
    // The engine goes before the lock, so other processes do not see the profile as free while it
    // is still in use.
    engine.reset();
    engineStarting = false;
    if (hadEngine) dropProfileLock();
    updateNavButtons();
}

bool BrowserWindow::onNavigationStarting(const std::string& url) {
    if (isAllowedPage(url)) return true;
    setStatus("Not opened (not a web page): " + truncateUtf8(url, 120), true);
    return false;
}

void BrowserWindow::onSourceChanged(const std::string& url) {
    currentUrl = url;
    if (frame) frame->setAddress(url);
}

void BrowserWindow::onDocumentTitleChanged(const std::string& title) {
    pageTitle = toWide(title);
    if (pageTitle.size() > 120) {
        std::size_t n = 120;
        // Never split a surrogate pair.
        if (pageTitle[n - 1] >= 0xD800 && pageTitle[n - 1] <= 0xDBFF) --n;
        pageTitle.resize(n);
    }
    updateTitle();
}

void BrowserWindow::onNewWindowRequested(const std::string& url, bool userGesture) {
    // Windows opened by scripts without a user gesture are ignored. TONE3000 pages load in this
    // window, other web pages go to the default browser.
    if (!userGesture || !isWebAddress(url)) return;
    if (isTone3000Url(url, windows->domain())) {
        navigate(url);
    } else if (windows->openInDefaultBrowser(url)) {
        setStatus("Opened in your browser: " + truncateUtf8(url, 160), false);
    }
}

void BrowserWindow::onProcessFailed(WebProcessFailure failure) {
    switch (failure) {
    case WebProcessFailure::BrowserExited:
        // Only the loss of the whole browser is shown as a failure; a stopped page gets a status
        // line and the engine stays.
        showFailure("The browser stopped. Click Reload to start it again.");
        break;
    case WebProcessFailure::PageExited:
    case WebProcessFailure::PageUnresponsive:
        setStatus("The page stopped working. Click Reload.", true);
        break;
    default:
        break;
    }
}

// Returns true only after the destination is set and the download is recorded. All refusals after
// the null check are logged and shown, and they come before a record exists, so they leave nothing
// to undo in the queue or in downloads.
bool BrowserWindow::downloadStarting(const std::shared_ptr<WebDownload>& download) {
    if (!download) return false;
    const std::string address = download->address();
    // The name comes from the first source that has one: the header, the proposed path, then the
    // last part of the address without query or fragment, where /files/a.nam?x=1 gives a.nam. The
    // extension checks below rely on the sanitized result.
    std::string name = fileNameFromContentDisposition(download->contentDisposition());
    if (name.empty()) name = pathToUtf8(pathFromUtf8(download->proposedPath()).filename());
    if (name.empty()) {
        std::string cut = address.substr(0, address.find_first_of("?#"));
        name = cut.substr(cut.find_last_of('/') == std::string::npos ? 0 : cut.find_last_of('/') + 1);
    }
    name = sanitizeFileName(name, "download");

    // Only what a TONE3000 page offers from a secure address goes into the
    // library; anything else could be slipped in by any site.
    std::string scheme, host, origin;
    const bool secure = splitUrl(address, scheme, host, origin) && scheme == "https";
    // The domain test applies to the page on show, not to the file's address, which only has to be
    // https; a TONE3000 page may therefore offer files from another host.
    if (!isTone3000Url(currentUrl, windows->domain()) || !secure) {
        logAndShow(*this, name + ": not downloaded -- only downloads from " + windows->domain() +
                              " pages go into the library");
        return false;
    }
    if (!isImportableFileName(name)) {
        logAndShow(*this, name + ": not downloaded -- only .nam, .wav and .zip files go into the library (use Open "
                                 "in my browser for other files)");
        return false;
    }
    const bool zip = isZipName(name);
    const std::int64_t limit = zip ? kZipLimit : kFileLimit;
    const std::int64_t total = download->totalBytes();
    // A total of 0 or less cannot be judged here and passes; the limit goes into the record for
    // later.
    if (total > 0 && total > limit) {
        logAndShow(*this, name + ": not downloaded -- larger than " + (zip ? "1024" : "256") + " MB");
        return false;
    }
    ImportQueue& queue = windows->queue();
    const auto folder = stagingFolder("dl", queue.clock());
    if (folder.empty()) {
        logAndShow(*this, name + ": not downloaded -- no library folder (Documents not found)");
        return false;
    }
    // The file on disk has a fixed stem and keeps only the extension; the real name travels in
    // record.source.
    download->setDestination(folder / ("download" + lowerExtensionOf(name)));

    ActiveDownload record;
    record.operation = download;
    record.folder = folder;
    record.source = {"browser", cleanSourceUrl(currentUrl), cleanSourceUrl(address), name};
    record.limitBytes = limit;
    // One id names both the queue's progress entry and the entry in downloads, so both can be
    // removed together when the download ends.
    const std::uint64_t id = queue.nextId();
    queue.downloadProgress(id, nlohmann::json{{"name", name}, {"received", 0}, {"total", total}});
    downloads[id] = std::move(record);
    setStatus("Downloading " + name + "\u2026", false);
    return true;
}

void BrowserWindow::onDownloadStateChanged(const std::shared_ptr<WebDownload>& download, WebDownloadEnd end,
                                           int reason) {
    auto it = downloads.begin();
    while (it != downloads.end() && it->second.operation != download) ++it;
    // Nothing is found for a download that closeWebView has already taken out and reported.
    if (it == downloads.end()) return;
    const std::uint64_t id = it->first;
    ActiveDownload record = std::move(it->second);
    downloads.erase(it);
    windows->queue().removeDownload(id);

    if (end == WebDownloadEnd::Completed) {
        // The queue receives the staging folder along with the file, so it must not be removed
        // here; the other endings remove it below.
        windows->queue().enqueue(record.operation->destination(), record.source, record.folder);
        setStatus("Importing " + record.source.downloadName + "\u2026", false);
        return;
    }
    std::string why;
    // Tested before the kind of end, so a download stopped for its size gets this reason even when
    // the engine reports a cancel. 268435456 / 1048576 gives 256 MB.
    if (record.cancelledForSize)
        why = "not downloaded -- larger than " + std::to_string(record.limitBytes / 1048576) + " MB";
    else if (end == WebDownloadEnd::UserCancelled)
        why = "download cancelled";
    else
        why = "the download failed (reason " + std::to_string(reason) + ")";
    logAndShow(*this, record.source.downloadName + ": " + why);
    removeFolderTree(record.folder);
}

// False means nothing was cleared because no working engine exists; clearBrowserData then sets
// clearPending so that onController does it later.
bool BrowserWindow::clearSiteData() {
    if (!engine || failed) return false;
    engine->clearCookies();
    std::vector<std::string> origins;
    const std::string& domain = windows->domain();
    // Collects each origin once. The home page and the domain are always added, the current page
    // only when it belongs to TONE3000, so the data of other sites is not cleared by origin.
    auto add = [&origins, &domain](const std::string& url, bool onlyTone3000) {
        std::string scheme, host, origin;
        if (onlyTone3000 && !isTone3000Url(url, domain)) return;
        if (!splitUrl(url, scheme, host, origin)) return;
        for (const auto& o : origins)
            if (o == origin) return;
        origins.push_back(origin);
    };
    add(windows->homeUrl(), false);
    add("https://" + domain + "/", false);
    add(currentUrl, true);
    for (const auto& o : origins) engine->clearSiteData(o);
    const auto token = alive;
    // The cache is cleared last and its callback loads the home page, after the cookies and site
    // data were asked to go. The window may close in the meantime, hence the token.
    engine->clearCache([token] {
        if (token->window) token->window->onSiteDataCleared();
    });
    return true;
}

void BrowserWindow::onSiteDataCleared() {
    navigate(windows->homeUrl());
    setStatus("Signed out: this window's cookies, site data and cache are deleted.", false);
}

// Tries three ways in turn: clear through the open windows, delete the unused profile folder, or
// leave a marker for a later window. An empty profile path passes through the last two and ends as
// failed.
nlohmann::json BrowserWindows::clearBrowserData() {
    std::vector<BrowserWindow*> open;
    {
        // The lock covers only the copying of the list, so the windows are called without holding
        // it.
        std::lock_guard<std::mutex> lock(windowMapMutex);
        for (auto& [owner, w] : windowMap) open.push_back(w);
    }
    if (!open.empty()) {
        for (auto* w : open)
            if (!w->clearSiteData()) w->clearPending = true;
        return {{"ok", true}, {"how", "cleared"},
                {"message", "Signed out: the TONE3000 window's cookies, site data and cache are deleted."}};
    }
    const auto profile = profileFolder();
    if (deleteProfile(profile))
        return {{"ok", true}, {"how", "deleted"},
                {"message", "Signed out: the TONE3000 browser data on this computer is deleted."}};
    const auto marker = clearMarkerPath(profile);
    bool written = false;
    if (!marker.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(marker.parent_path(), ec);
        // The marker stays empty, since its existence is the whole message; opening it
        // successfully is enough.
        std::ofstream out(marker, std::ios::binary | std::ios::trunc);
        written = static_cast<bool>(out);
    }
    if (!written)
        return {{"ok", false}, {"how", "failed"},
                {"message", "The TONE3000 browser data is in use by another program and could not be marked for "
                            "clearing; close the other program and sign out again."}};
    return {{"ok", true}, {"how", "pending"},
            {"message", "The TONE3000 browser data is in use by another program; it is cleared when a TONE3000 "
                        "window opens next."}};
}

}  // namespace OlvarenVesh::tone3000
