#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/module_ref.h"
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

// The outside world of a checker.
struct CheckerServices {
    std::function<std::int64_t()> clock;  // Unix seconds
    std::function<HttpReply()> request;   // blocking; runs on the check thread
    // The check thread's module reference and detached thread.
    vesh::platform::ModuleThreads* threads = &vesh::platform::systemModuleThreads();
    std::function<bool(const std::string&)> openAddress;  // true when the shell took it
    std::string makerSite;                                // opened when no safe release address is known
    // Whether checks start switched on for a user who never chose: only
    // when the build has an update host to ask.
    bool checksOnByDefault = true;
};

// The real clock, request, module threads, xdg-open, the build's maker site
// and checks on by default only when the build names an update host.
CheckerServices productCheckerServices();

// An update checker: preferences and the last result, read from the
// settings section "update" once, and at most one background check in its
// life. Lock order: this mutex before the settings lock; nothing that holds
// the settings lock takes this mutex.
class UpdateChecker {
public:
    // The process-wide checker, built with productCheckerServices(); never
    // destroyed, as a detached check thread may still use it at exit.
    static UpdateChecker& instance();

    // A checker of one's own, as a new process starts: nothing loaded, no
    // check started. It must outlive its check thread.
    explicit UpdateChecker(CheckerServices services);
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    void ensureChecked();
    Status currentStatus();
    Status setEnabled(bool enabled);
    Status remindLater();
    Status skipVersion();
    bool openDownloadPage();
    std::int64_t now() const;

private:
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
    const CheckerServices services_;
};

nlohmann::json statusJson(const Status& status);

}  // namespace OlvarenVesh::Update
