#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/bindings/kit/script_bridge.h"

namespace vesh::bridge {

// The host side of the script bridge: what the plug-in's page asks of the
// browser that shows it. Scripts the plug-in runs while it answers a call
// go back with that call; every other script joins the event stream the
// page polls. Dialog answers and posted keys are for the tests.
class PageChannel {
public:
    PageChannel();

    VeshScriptBridge& bridge() { return bridge_; }

    // The page's posted text; answers the scripts the call produced. Runs
    // on the thread that owns the plug-in's UI side.
    std::string deliver(const std::string& text);

    // Scripts after sequence number `after`; waits up to timeoutMs for one.
    std::vector<std::string> scriptsAfter(std::uint64_t after, int timeoutMs, std::uint64_t& next);
    // Ends every wait of scriptsAfter at once and all later ones, so the
    // server stops without waiting out a page's long poll.
    void stopWaits();

    bool isOpen() const;
    std::string resourcesRoot() const;
    std::string pagePath() const;
    std::string kitScript() const;
    double zoom() const;

    // The next dialog's answer, given after afterMs milliseconds as a user
    // who takes that long would.
    void queueDialogAnswer(const std::string& path, unsigned afterMs = 0);
    std::vector<std::string> postedKeys() const;

private:
    static void openPage(void* host, const char* root, const char* path, const char* kitScript);
    static void closePage(void* host);
    static void runScript(void* host, const char* script);
    static void setZoom(void* host, double zoom);
    static int answerFileDialog(void* host, const char* request, char* out, size_t outSize);
    static int postKey(void* host, const char* keyJson);
    void addEvent(std::string script);  // under mutex_

    VeshScriptBridge bridge_{};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool stopping_ = false;
    std::string root_;
    std::string path_;
    std::string kitScript_;
    double zoom_ = 1.0;
    std::vector<std::string>* capture_ = nullptr;  // the call being answered
    std::deque<std::pair<std::uint64_t, std::string>> events_;
    std::uint64_t nextEvent_ = 1;
    struct DialogAnswer {
        std::string path;
        unsigned afterMs = 0;
    };
    std::deque<DialogAnswer> dialogAnswers_;
    std::vector<std::string> keys_;
};

}  // namespace vesh::bridge
