#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/web_engine.h"

typedef struct _WebKitDownload WebKitDownload;

namespace vesh::platform {

// One WebKitGTK download seen through WebDownload. It asks `decide` once
// the response is known (before a byte is written): false, or true without
// a destination, cancels it (refused(); its end still comes, for the
// owner's books). Progress and the end go to the hooks until detach(); the
// engine's own download handling (a file in the user's Downloads) never
// runs.
class WebKitDownloadItem final : public WebDownload, public std::enable_shared_from_this<WebKitDownloadItem> {
public:
    struct Hooks {
        std::function<bool(const std::shared_ptr<WebDownload>&)> decide;
        std::function<void(const std::shared_ptr<WebDownload>&)> progress;
        std::function<void(const std::shared_ptr<WebDownload>&, WebDownloadEnd, int)> ended;
    };

    // Holds a reference on `download`; start() connects its signals.
    // `origin` (what holds the view that started it) and the item itself
    // stay alive until WebKit has finished with the download, whoever drops
    // it first.
    WebKitDownloadItem(WebKitDownload* download, std::shared_ptr<void> origin, Hooks hooks);
    ~WebKitDownloadItem() override;
    WebKitDownloadItem(const WebKitDownloadItem&) = delete;
    WebKitDownloadItem& operator=(const WebKitDownloadItem&) = delete;

    void start();
    // No more hooks; a download still running is cancelled.
    void detach();
    bool running() const { return !ended_; }
    bool refused() const { return refused_; }

    std::string address() const override;
    std::string contentDisposition() const override;
    std::string proposedPath() const override { return proposed_; }
    std::int64_t totalBytes() const override;
    std::int64_t receivedBytes() const override;
    void setDestination(const std::filesystem::path& file) override;
    std::filesystem::path destination() const override { return destination_; }
    void cancel() override;

private:
    static int onDecideDestination(WebKitDownload*, const char* suggested, void* self);
    static void onReceivedData(WebKitDownload*, std::uint64_t, void* self);
    static void onFailed(WebKitDownload*, void* error, void* self);
    static void onFinished(WebKitDownload*, void* self);
    void end(WebDownloadEnd how, int reason);

    WebKitDownload* download_ = nullptr;
    std::shared_ptr<void> origin_;
    std::shared_ptr<WebKitDownloadItem> self_;  // until WebKit is done with it
    Hooks hooks_;
    std::string proposed_;
    std::filesystem::path destination_;
    bool decided_ = false;
    bool refused_ = false;
    bool failed_ = false;
    bool cancelling_ = false;
    bool ended_ = false;
};

}  // namespace vesh::platform
