#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/update/update_prefs.h"
#include "plugin/update/update_types.h"

namespace OlvarenVesh::Update {

// What the editor page is told.
struct Status {
    bool enabled = true;
    bool checked = false;  // no check pending
    bool updateAvailable = false;
    bool show = false;
    std::string version;
    std::string notes;
    bool hasUrl = false;
};

// The outside world of the checker; tests replace any part.
struct CheckerSeams {
    std::function<std::int64_t()> clock;  // Unix seconds
    std::function<HttpReply()> request;   // blocking; runs on the check thread
    // Starts the body on a detached thread; false with a message when none could be had.
    std::function<bool(std::function<void()>, std::string&)> startThread;
    std::function<bool(const std::string&)> openAddress;  // true when the shell took it
    std::string makerSite;                                // opened when no safe release address is known
    // Whether checks start switched on for a user who never chose: only
    // when the build has an update host to ask.
    bool checksOnByDefault = true;
};

// The real clock, request, detached thread, xdg-open, the build's maker site
// and checks on by default only when the build names an update host.
CheckerSeams defaultSeams();

// The process-wide update checker: preferences and the last result, read
// from the settings section "update" once, and at most one background check
// per process. Lock order: this mutex before the settings lock; nothing that
// holds the settings lock takes this mutex.
class UpdateChecker {
public:
    static UpdateChecker& instance();

    void ensureChecked();
    Status currentStatus();
    Status setEnabled(bool enabled);
    Status remindLater();
    Status skipVersion();
    bool openDownloadPage();
    std::int64_t now() const;

    // For tests: forgets everything this process knew and takes new seams.
    // No check thread may be running.
    void resetForTests(CheckerSeams seams);

private:
    friend void threadMain();
    UpdateChecker() : seams_(defaultSeams()) {}

    // Called with mutex_ held.
    void loadPrefs();
    Status status() const;
    void startCheck();

    void runRequest();
    static bool savePrefs(const Prefs& prefs);

    std::mutex mutex_;
    bool loaded_ = false;
    bool started_ = false;
    bool running_ = false;
    Prefs prefs_;
    CheckResult cache_;
    CheckerSeams seams_;
};

// The check thread: the request, then the module reference given back.
void threadMain();

nlohmann::json statusJson(const Status& status);

}  // namespace OlvarenVesh::Update
