#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/browser_frame.h"
#include "platform/web_engine.h"
#include "plugin/core/service_settings.h"
#include "plugin/library/download_source.h"

namespace OlvarenVesh::tone3000 {

class ImportQueue;
struct BrowserWindow;
class BrowserWindows;

// Liveness token shared by the window and every callback that may outlive
// it; `window` is null once the window is destroyed.
struct Alive {
    BrowserWindow* window = nullptr;
};

// One browser download in progress.
struct ActiveDownload {
    std::shared_ptr<vesh::platform::WebDownload> operation;
    std::filesystem::path folder;  // its own "dl" staging folder
    DownloadSource source;
    std::int64_t limitBytes = 0;
    bool cancelledForSize = false;
};

// What the windows use of the world; the defaults are the product's.
struct BrowserServices {
    vesh::platform::BrowserFrameFactory* frames = nullptr;  // null: the GTK window
    vesh::platform::WebEngineFactory* engines = nullptr;    // null: the WebKitGTK engine
    ImportQueue* queue = nullptr;  // null: ImportQueue::instance()
    ServiceSettings settings = buildServiceSettings();
    std::function<std::filesystem::path()> profileFolder;            // null: the local data folder
    std::function<bool(const std::string& url)> openUri;             // null: xdg-open
    // The window's import dialog; null: importFilesDialog without an owner.
    std::function<nlohmann::json(BrowserWindow& owner)> importFiles;
};

extern const char* const kInitialStatus;

struct BrowserWindow {
    BrowserWindows* windows = nullptr;  // the set it belongs to
    std::uint64_t owner = 0;
    vesh::platform::BrowserFrame* frame = nullptr;  // frees itself after its `destroyed` event
    unsigned dpi = 96;
    int toolbarHeight = 44, statusHeight = 26;
    std::shared_ptr<Alive> alive;
    std::unique_ptr<vesh::platform::WebEngine> engine;
    bool engineStarting = false;
    std::uint64_t engineRequest = 0;  // completions of earlier requests are dropped
    std::string currentUrl;
    std::string pendingUrl;
    std::u16string pageTitle;
    std::string statusText = kInitialStatus;
    bool statusIsError = false;
    bool failed = false;
    bool clearPending = false;
    bool closing = false;  // a close is posted to its thread; under windowMapMutex
    std::uint64_t lastResultSeq = 0;
    std::map<std::uint64_t, ActiveDownload> downloads;

    BrowserWindow();
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // Frame events.
    void onCommand(int id);
    void onDestroy();
    void onDpiChanged(unsigned newDpi);

    vesh::platform::FrameSpec createControls(const vesh::platform::FrameArea& area) const;
    void setStatus(const std::string& text, bool isError);
    void showFailure(const std::string& text);
    void refreshStatus();
    void updateNavButtons();
    void updateTitle();
    void navigate(const std::string& url);
    void bringToFront();
    int scale(int n) const;

    // The web engine and its rules.
    void startWebView();
    void onEnvironmentCreated(std::uint64_t request, std::unique_ptr<vesh::platform::WebEngine> engine,
                              const std::string& error);
    void onController(std::unique_ptr<vesh::platform::WebEngine> engine);
    void closeWebView();
    bool onNavigationStarting(const std::string& url);
    void onSourceChanged(const std::string& url);
    void onDocumentTitleChanged(const std::string& title);
    void onNewWindowRequested(const std::string& url, bool userGesture);
    void onProcessFailed(vesh::platform::WebProcessFailure failure);
    bool downloadStarting(const std::shared_ptr<vesh::platform::WebDownload>& download);
    void onDownloadStateChanged(const std::shared_ptr<vesh::platform::WebDownload>& download,
                                vesh::platform::WebDownloadEnd end, int reason);
    bool clearSiteData();
    void onSiteDataCleared();
};

// A set of TONE3000 windows, at most one per owner key, and what they use
// of the world. The plug-in uses instance(); a set of one's own must
// outlive its windows.
class BrowserWindows {
public:
    // The process's windows with the product's services; never destroyed.
    static BrowserWindows& instance();

    explicit BrowserWindows(BrowserServices services);
    BrowserWindows(const BrowserWindows&) = delete;
    BrowserWindows& operator=(const BrowserWindows&) = delete;

    BrowserServices& services() { return services_; }
    // The services' queue, else ImportQueue::instance().
    ImportQueue& queue();
    const std::string& domain() const { return services_.settings.tone3000Domain; }
    std::string homeUrl() const { return services_.settings.tone3000Home; }
    // <local data>/OlvarenVesh/tone3000-browser; empty without a local data folder.
    std::filesystem::path profileFolder() const;
    // Web addresses only; true when the opener started.
    bool openInDefaultBrowser(const std::string& url) const;

    bool openBrowser(std::uint64_t owner, void* parentWindow, const std::string& url, std::string& error);
    // `clearPending`: clear the site data as soon as the engine is ready;
    // `firstUrl`: the page it opens on (empty: home).
    BrowserWindow* createBrowserWindow(std::uint64_t owner, void* ownerWindow, std::string& error,
                                       bool clearPending = false, const std::string& firstUrl = {});
    BrowserWindow* findWindowOf(std::uint64_t owner);
    bool isBrowserOpen(std::uint64_t owner);
    std::string currentPage(std::uint64_t owner);
    void closeWindowOf(std::uint64_t owner);
    // Sign-out: {"ok", "how", "message"}.
    nlohmann::json clearBrowserData();

    // Owner key -> window, an entry from creation until destroy.
    std::map<std::uint64_t, BrowserWindow*> windowMap;
    std::mutex windowMapMutex;

private:
    BrowserServices services_;
};

std::string toNarrow(const std::u16string& text);
std::u16string toWide(const std::string& text);
// Once per process: the module stays loaded once a window exists.
void pinModule();

// The window's screen area: 1180 x 860 at 96 DPI, capped to the work area
// less 40 each way, never below 480 x 360, centred.
vesh::platform::FrameArea browserWindowArea(const vesh::platform::FrameArea& work, unsigned dpi);
// "%.1f MB" from 1 MiB on, else "%.0f KB".
std::string formatSize(std::int64_t bytes);

}  // namespace OlvarenVesh::tone3000
