#include "plugin/update/update_checker.h"

#include <chrono>

#include "platform/open_uri.h"
#include "plugin/core/service_settings.h"
#include "plugin/core/settings_store.h"
#include "plugin/update/reply_checks.h"
#include "plugin/update/version_request.h"
#include "plugin/update/version_text.h"

namespace OlvarenVesh::Update {

using nlohmann::json;

namespace {

// An address inside this module, for the module reference of the check thread.
const char kModuleAnchor = 0;

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CheckerServices productCheckerServices() {
    CheckerServices services;
    services.clock = systemSeconds;
    services.request = [] { return httpGetVersion(kProductId); };
    services.openAddress = [](const std::string& address) {
        std::string message;
        return vesh::platform::openUri(address, message);
    };
    const ServiceSettings settings = buildServiceSettings();
    services.makerSite = settings.makerSite;
    services.checksOnByDefault = !settings.updateHost.empty();
    return services;
}

UpdateChecker::UpdateChecker(CheckerServices services) : services_(std::move(services)) {}

UpdateChecker& UpdateChecker::instance() {
    static UpdateChecker* const checker = new UpdateChecker(productCheckerServices());
    return *checker;
}

std::int64_t UpdateChecker::now() const { return services_.clock ? services_.clock() : systemSeconds(); }

void UpdateChecker::loadPrefs() {
    if (loaded_) return;
    loaded_ = true;
    const json document = readSettings();
    static const json none;
    const auto it = document.is_object() ? document.find("update") : document.end();
    prefsFromJson(it != document.end() ? *it : none, prefs_, cache_, services_.checksOnByDefault);
}

void UpdateChecker::ensureChecked() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadPrefs();
    if (prefs_.enabled && !started_ && !isFresh(cache_, now())) startCheck();
}

void UpdateChecker::startCheck() {
    started_ = true;
    std::string message;
    vesh::platform::ModuleThreads* const threads = services_.threads;
    if (threads && threads->take(&kModuleAnchor, message)) {
        running_ = true;
        // The request, then the module reference given back; nothing of the
        // checker is touched after that.
        if (threads->start([this, threads] {
                runRequest();
                threads->release();
            }, message))
            return;
        running_ = false;
        threads->release();
    }
    // Kept in memory only: the stored cache stays as it was.
    cache_ = makeResult(false, 0, std::string(), now());
}

void UpdateChecker::runRequest() {
    const HttpReply reply = services_.request ? services_.request() : HttpReply{};
    const CheckResult result = makeResult(reply.ok, reply.statusCode, reply.body, now());
    json stored;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cache_ = result;
        running_ = false;
        stored = cacheJson(result);
    }
    updateSettings([&stored](json& document) {
        updateSection(document)["cache"] = stored;
        return true;
    });
}

Status UpdateChecker::status() const {
    Status out;
    out.enabled = prefs_.enabled;
    if (!prefs_.enabled) {
        out.checked = true;
        return out;
    }
    const std::int64_t t = now();
    if (running_ || (!started_ && !isFresh(cache_, t))) return out;
    out.checked = true;
    if (cache_.kind != kCheckRelease || !isNewerVersion(cache_.version, kOwnVersion)) return out;
    out.updateAvailable = true;
    out.version = cache_.version;
    out.notes = cache_.notes;
    out.hasUrl = !cache_.url.empty();
    const bool notSkipped = prefs_.skip_version.empty() || isNewerVersion(cache_.version, prefs_.skip_version);
    // A reminder further ahead than one postponement can set is left from a clock set back.
    const bool notPostponed = t >= prefs_.remind_until || prefs_.remind_until - t > kRemindSeconds;
    out.show = prefs_.enabled && notSkipped && notPostponed;
    return out;
}

Status UpdateChecker::currentStatus() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadPrefs();
    return status();
}

bool UpdateChecker::savePrefs(const Prefs& prefs) {
    return updateSettings([&prefs](json& document) {
        json& section = updateSection(document);
        section["enabled"] = prefs.enabled;
        section["skip_version"] = prefs.skip_version;
        section["remind_until"] = prefs.remind_until;
        return true;
    });
}

Status UpdateChecker::setEnabled(bool enabled) {
    Prefs copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loadPrefs();
        prefs_.enabled = enabled;
        copy = prefs_;
    }
    savePrefs(copy);
    if (enabled) {
        std::lock_guard<std::mutex> lock(mutex_);
        loadPrefs();
        if (prefs_.enabled && !started_ && !isFresh(cache_, now())) startCheck();
    }
    return currentStatus();
}

Status UpdateChecker::remindLater() {
    Prefs copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loadPrefs();
        prefs_.remind_until = now() + kRemindSeconds;
        copy = prefs_;
    }
    savePrefs(copy);
    return currentStatus();
}

Status UpdateChecker::skipVersion() {
    Prefs copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loadPrefs();
        if (cache_.kind != kCheckRelease) return status();
        prefs_.skip_version = cache_.version;
        copy = prefs_;
    }
    savePrefs(copy);
    return currentStatus();
}

bool UpdateChecker::openDownloadPage() {
    std::string address;
    std::function<bool(const std::string&)> open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool release = cache_.kind == kCheckRelease && isSafeHttpsUrl(cache_.url);
        address = release ? cache_.url : services_.makerSite;
        open = services_.openAddress;
    }
    return open && !address.empty() && open(address);
}

json statusJson(const Status& status) {
    return {{"available", true},          {"enabled", status.enabled},
            {"checked", status.checked},   {"updateAvailable", status.updateAvailable},
            {"show", status.show},         {"version", status.version},
            {"notes", status.notes},       {"hasUrl", status.hasUrl}};
}

}  // namespace OlvarenVesh::Update
