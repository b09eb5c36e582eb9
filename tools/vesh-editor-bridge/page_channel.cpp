/*
 * Stands in for the web view between the plug-in's editor and the browser page. The plug-in calls
 * the static callbacks in bridge_, which find their object through the host pointer. Scripts it
 * runs during deliver() are captured and returned as that call's answer; others become numbered
 * events that scriptsAfter() hands to the polling page. File dialogs are answered from a queue
 * filled beforehand, and posted keys are just recorded. mutex_ guards the shared state and is
 * released around the call into the plug-in.
 */
#include "tools/vesh-editor-bridge/page_channel.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace vesh::bridge {

namespace {

// Beyond this the oldest events are dropped, so a page that polls too late misses them.
constexpr std::size_t kKeptEvents = 1000;

PageChannel& self(void* host) {
    return *static_cast<PageChannel*>(host);
}

}  // namespace

PageChannel::PageChannel() {
    bridge_.structSize = sizeof(VeshScriptBridge);
    // The raw address is handed out, so the object has to stay in place for as long as the bridge
    // is in use.
    bridge_.host = this;
    bridge_.openPage = &PageChannel::openPage;
    bridge_.closePage = &PageChannel::closePage;
    bridge_.runScript = &PageChannel::runScript;
    bridge_.setZoom = &PageChannel::setZoom;
    bridge_.answerFileDialog = &PageChannel::answerFileDialog;
    bridge_.postKey = &PageChannel::postKey;
}

std::string PageChannel::deliver(const std::string& text) {
    std::vector<std::string> scripts;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!bridge_.deliver) return {};
        // Points to a local list, so it must be cleared before returning. There is one capture at
        // a time; BridgeHost::deliver() sees to that by holding uiMutex_.
        capture_ = &scripts;
    }
    // Called without mutex_, because the callbacks the plug-in makes from here lock it themselves
    // and would deadlock.
    bridge_.deliver(bridge_.page, text.c_str());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        capture_ = nullptr;
    }
    std::string joined;
    // The separator keeps one script from running into the next when the page evaluates the joined
    // text.
    for (const std::string& s : scripts) joined += s + ";\n";
    return joined;
}

std::vector<std::string> PageChannel::scriptsAfter(std::uint64_t after, int timeoutMs, std::uint64_t& next) {
    std::unique_lock<std::mutex> lock(mutex_);
    // nextEvent_ is the number the next event will get. With after = 5 and nextEvent_ = 6 nothing
    // is new and the call waits; event 6 raises it to 7, the wait ends and next becomes 6. The
    // wait is on the predicate, so stray wake-ups do no harm.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return stopping_ || nextEvent_ > after + 1; });
    std::vector<std::string> scripts;
    for (const auto& [seq, script] : events_)
        if (seq > after) scripts.push_back(script);
    next = nextEvent_ - 1;
    return scripts;
}

void PageChannel::stopWaits() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Never reset, so later calls of scriptsAfter() return without waiting too.
        stopping_ = true;
    }
    changed_.notify_all();
}

bool PageChannel::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

std::string PageChannel::resourcesRoot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return root_;
}

std::string PageChannel::pagePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

std::string PageChannel::kitScript() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kitScript_;
}

double PageChannel::zoom() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zoom_;
}

void PageChannel::queueDialogAnswer(const std::string& path, unsigned afterMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    dialogAnswers_.push_back({path, afterMs});
}

// Callers hold mutex_ and notify changed_ once they have released it.
void PageChannel::addEvent(std::string script) {
    events_.emplace_back(nextEvent_++, std::move(script));
    while (events_.size() > kKeptEvents) events_.pop_front();
}

std::vector<std::string> PageChannel::postedKeys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
}

void PageChannel::openPage(void* host, const char* root, const char* path, const char* kitScript) {
    PageChannel& c = self(host);
    std::lock_guard<std::mutex> lock(c.mutex_);
    c.open_ = true;
    c.root_ = root ? root : "";
    c.path_ = path ? path : "";
    c.kitScript_ = kitScript ? kitScript : "";
}

void PageChannel::closePage(void* host) {
    PageChannel& c = self(host);
    std::lock_guard<std::mutex> lock(c.mutex_);
    // Only the flag changes: root, path and kit script stay, so the resources can still be served.
    c.open_ = false;
}

void PageChannel::runScript(void* host, const char* script) {
    if (!script) return;
    PageChannel& c = self(host);
    {
        std::lock_guard<std::mutex> lock(c.mutex_);
        // Inside deliver() the script joins the answer, and no waiting poll needs to be woken.
        if (c.capture_) {
            c.capture_->push_back(script);
            return;
        }
        c.addEvent(script);
    }
    c.changed_.notify_all();
}

void PageChannel::setZoom(void* host, double zoom) {
    PageChannel& c = self(host);
    std::lock_guard<std::mutex> lock(c.mutex_);
    c.zoom_ = zoom;
}

// Takes one queued answer per dialog, oldest first. Returns 0 when none is queued, when the path
// is empty, or when it does not fit.
int PageChannel::answerFileDialog(void* host, const char*, char* out, size_t outSize) {
    PageChannel& c = self(host);
    DialogAnswer answer;
    bool answered = false;
    {
        std::lock_guard<std::mutex> lock(c.mutex_);
        // A native dialog runs its own loop, in which the scripts the call
        // has run so far reach the page: they go out now, not with the answer.
        if (c.capture_) {
            for (std::string& script : *c.capture_) c.addEvent(std::move(script));
            c.capture_->clear();
        }
        if (!c.dialogAnswers_.empty()) {
            answer = c.dialogAnswers_.front();
            c.dialogAnswers_.pop_front();
            answered = true;
        }
    }
    c.changed_.notify_all();
    if (!answered || !out || outSize == 0) return 0;
    // Sleeps after mutex_ is released, so the page can fetch the scripts moved to the events above
    // while the dialog counts as open.
    if (answer.afterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.afterMs));
    const std::string& path = answer.path;
    // The closing zero needs room too: a path of 9 characters takes an outSize of at least 10.
    if (path.empty() || path.size() >= outSize) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int PageChannel::postKey(void* host, const char* keyJson) {
    if (!keyJson) return 0;
    PageChannel& c = self(host);
    std::lock_guard<std::mutex> lock(c.mutex_);
    c.keys_.push_back(keyJson);
    return 1;
}

}  // namespace vesh::bridge
