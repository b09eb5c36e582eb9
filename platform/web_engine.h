#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vesh::platform {

// The web engine behind the TONE3000 window, reduced to what the window's
// rules need. All calls and events run on the UI thread. A test drives the
// scripted fake in tests/support/fake_web_engine.h; the real form is
// WebKitGTK.

enum class WebProcessFailure { BrowserExited, PageExited, PageUnresponsive, Other };
enum class WebDownloadEnd { Completed, UserCancelled, Interrupted };

// One download offered by a page. The engine writes it to `destination`.
class WebDownload {
public:
    virtual ~WebDownload() = default;
    virtual std::string address() const = 0;
    virtual std::string contentDisposition() const = 0;  // empty without the header
    virtual std::string proposedPath() const = 0;        // the engine's own suggestion; may be empty
    virtual std::int64_t totalBytes() const = 0;         // 0 when the size was not announced
    virtual std::int64_t receivedBytes() const = 0;
    virtual void setDestination(const std::filesystem::path& file) = 0;
    virtual std::filesystem::path destination() const = 0;
    virtual void cancel() = 0;
};

struct WebEngineEvents {
    std::function<bool(const std::string& url)> navigationStarting;  // false cancels it
    std::function<void(bool ok)> navigationCompleted;
    std::function<void(const std::string& url)> addressChanged;
    std::function<void(const std::string& title)> titleChanged;
    std::function<void()> historyChanged;
    // The engine never opens a window of its own.
    std::function<void(const std::string& url, bool userGesture)> newWindowRequested;
    std::function<bool(const std::string& permission)> permissionRequested;  // false denies
    std::function<void(WebProcessFailure failure)> processFailed;
    // False cancels the download before it writes anything.
    std::function<bool(const std::shared_ptr<WebDownload>& download)> downloadStarting;
    std::function<void(const std::shared_ptr<WebDownload>& download)> downloadProgress;
    // `reason` is the engine's own code of an interruption.
    std::function<void(const std::shared_ptr<WebDownload>& download, WebDownloadEnd end, int reason)> downloadEnded;
};

class WebEngine {
public:
    virtual ~WebEngine() = default;
    virtual void navigate(const std::string& url) = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void clearCookies() = 0;
    virtual void clearSiteData(const std::string& origin) = 0;
    // `done` runs once the cache is cleared.
    virtual void clearCache(std::function<void()> done) = 0;
};

// Makes engines on a profile folder, their view placed in `parent` (the
// frame's engineParent()). Creation finishes through `done` (an engine, or
// none and a message), at once or later; false when it is refused at once.
class WebEngineFactory {
public:
    using Done = std::function<void(std::unique_ptr<WebEngine> engine, const std::string& error)>;
    virtual ~WebEngineFactory() = default;
    virtual bool create(const std::filesystem::path& profile, void* parent, WebEngineEvents events, Done done) = 0;
};

}  // namespace vesh::platform
