#pragma once

// Test fixture for the TONE3000 window: a window set of the test's own over
// fake frames and engines, a queue of the test's own with a recording
// importer, a temporary library and profile folder, and a recorder in place
// of the desktop's opener.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plugin/tone3000/browser_window.h"
#include "plugin/tone3000/import_queue.h"
#include "tests/plugin/tone3000/queue_test_support.h"
#include "tests/support/fake_browser_frame.h"
#include "tests/support/fake_web_engine.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vesh::test {

class BrowserFixture : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv library{"VESH_LIBRARY_DIR", (dir.path() / "lib").string()};
    FakeQueueClock clock;
    FakeBrowserFrameFactory frames;
    FakeWebEngineFactory engines;
    // What the queue imports with; a test may change it while no worker runs.
    OlvarenVesh::tone3000::ImportQueue::Importer importer = &recordingImporter;
    OlvarenVesh::tone3000::ImportQueue queue{queueParts(importer, clock)};
    std::vector<std::string> opened;
    bool openFails = false;
    std::function<nlohmann::json(OlvarenVesh::tone3000::BrowserWindow&)> importDialog;
    const std::string home = "https://www.tone3000.test/";
    const std::string domain = "tone3000.test";
    OlvarenVesh::tone3000::BrowserWindows windows{services()};

    std::filesystem::path profile() const { return dir.path() / "local" / "OlvarenVesh" / "tone3000-browser"; }

    OlvarenVesh::tone3000::BrowserServices services() {
        OlvarenVesh::tone3000::BrowserServices s;
        s.frames = &frames;
        s.engines = &engines;
        s.queue = &queue;
        s.settings.tone3000Domain = domain;
        s.settings.tone3000Home = home;
        s.profileFolder = [this] { return profile(); };
        s.openUri = [this](const std::string& url) {
            opened.push_back(url);
            return !openFails;
        };
        s.importFiles = [this](OlvarenVesh::tone3000::BrowserWindow& w) {
            return importDialog ? importDialog(w) : nlohmann::json::object();
        };
        return s;
    }

    void SetUp() override { clearRecordedImports(); }

    void TearDown() override {
        std::vector<std::uint64_t> owners;
        {
            std::lock_guard<std::mutex> lock(windows.windowMapMutex);
            for (auto& [owner, w] : windows.windowMap) owners.push_back(owner);
        }
        for (auto& f : frames.frames) f->ownThread = true;
        for (auto owner : owners) windows.closeWindowOf(owner);
        EXPECT_TRUE(waitForWorker(queue));
    }

    OlvarenVesh::tone3000::BrowserWindow* open(std::uint64_t owner, const std::string& url = {}) {
        std::string error;
        EXPECT_TRUE(windows.openBrowser(owner, nullptr, url, error)) << error;
        return windows.findWindowOf(owner);
    }

    // Window i's engine request finished with an engine.
    FakeWebEngine* ready(std::size_t i) { return engines.finish(i); }
    vesh::platform::WebEngineEvents& events(std::size_t i) { return engines.requests.at(i).events; }

    // Texts of the queue's log, oldest first.
    std::vector<std::string> logged() { return loggedTexts(); }
    std::string lastLogged() {
        const auto texts = loggedTexts();
        return texts.empty() ? std::string("<nothing logged>") : texts.back();
    }
    std::vector<std::string> loggedTexts() {
        std::vector<std::string> texts;
        const nlohmann::json status = queue.statusJson(0);
        for (const auto& r : status["results"]) texts.push_back(r.value("summary", ""));
        return texts;
    }
};

}  // namespace vesh::test
