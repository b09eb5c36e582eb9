#pragma once

// Test helper: a scripted web engine. The factory records each creation
// request and finishes it when the test says so; engines record what they
// were asked to do; the test fires events through the kept WebEngineEvents.

#include <memory>
#include <string>
#include <vector>

#include "platform/web_engine.h"

namespace vesh::test {

struct FakeDownload : vesh::platform::WebDownload {
    std::string url, disposition, proposed;
    std::int64_t total = 0, received = 0;
    std::filesystem::path file;
    bool cancelled = false;

    std::string address() const override { return url; }
    std::string contentDisposition() const override { return disposition; }
    std::string proposedPath() const override { return proposed; }
    std::int64_t totalBytes() const override { return total; }
    std::int64_t receivedBytes() const override { return received; }
    void setDestination(const std::filesystem::path& f) override { file = f; }
    std::filesystem::path destination() const override { return file; }
    void cancel() override { cancelled = true; }
};

struct FakeWebEngine : vesh::platform::WebEngine {
    std::vector<std::string> navigations;  // every navigate and the history moves as "<back>", "<forward>", "<reload>"
    std::vector<std::string> clearedOrigins;
    int cookieClears = 0;
    std::vector<std::function<void()>> cacheClears;  // pending completions
    bool back = false, forward = false;

    void navigate(const std::string& url) override { navigations.push_back(url); }
    void reload() override { navigations.push_back("<reload>"); }
    void goBack() override { navigations.push_back("<back>"); }
    void goForward() override { navigations.push_back("<forward>"); }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    void clearCookies() override { ++cookieClears; }
    void clearSiteData(const std::string& origin) override { clearedOrigins.push_back(origin); }
    void clearCache(std::function<void()> done) override { cacheClears.push_back(std::move(done)); }
};

struct FakeWebEngineFactory : vesh::platform::WebEngineFactory {
    struct Request {
        std::filesystem::path profile;
        void* parent = nullptr;
        vesh::platform::WebEngineEvents events;
        Done done;
    };
    std::vector<Request> requests;
    bool refuse = false;

    bool create(const std::filesystem::path& profile, void* parent, vesh::platform::WebEngineEvents events,
                Done done) override {
        if (refuse) return false;
        requests.push_back({profile, parent, std::move(events), std::move(done)});
        return true;
    }
    // Finishes request i with a new engine, which the caller may keep
    // watching through the returned pointer.
    FakeWebEngine* finish(std::size_t i) {
        auto engine = std::make_unique<FakeWebEngine>();
        FakeWebEngine* seen = engine.get();
        requests.at(i).done(std::move(engine), {});
        return seen;
    }
    void fail(std::size_t i, const std::string& error) { requests.at(i).done(nullptr, error); }
};

}  // namespace vesh::test
