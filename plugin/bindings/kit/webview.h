#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vstwebview {

class Webview;

// A native function of the page: the web view that received the call, the
// call's id, the bound name and the page's arguments in; one JSON value out.
using WebviewFunction =
    std::function<nlohmann::json(Webview* webview, int id, const std::string& name, const nlohmann::json& params)>;

// Told when a web view goes away, so nothing keeps a pointer to it.
class WebviewObserver {
public:
    virtual void webviewClosed(Webview* webview) = 0;

protected:
    ~WebviewObserver() = default;
};

// The page side of one web view, engine-neutral: the bound functions, the
// script that defines them in the page, the call protocol and the way back
// into the page. An engine only carries texts: it loads pageScript() before
// the page's own scripts, hands every posted message to dispatch() and runs
// the scripts that come back (and those given to the script sink).
class Webview {
public:
    using ScriptSink = std::function<void(const std::string& script)>;
    // Takes a key message meant for the host's window ({"message",
    // "wParam", "lParam", "alt", "ctrl", "down"}); true when taken. Set by
    // engines whose host is no native window.
    using KeyPoster = std::function<bool(const nlohmann::json& key)>;

    Webview() = default;
    virtual ~Webview();
    Webview(const Webview&) = delete;
    Webview& operator=(const Webview&) = delete;

    // Binding a name again replaces the earlier function.
    void Bind(const std::string& name, WebviewFunction function);
    bool isBound(std::string_view name) const;
    // Bound names in the order they were first bound.
    const std::vector<std::string>& boundNames() const { return order_; }

    // The script that defines window[name] for every bound name.
    std::string pageScript() const;

    // One posted message: {"id", "method", "params"}. Answers the resolve
    // script of the call, or an empty text when the call gets no answer (an
    // unbound name, a text that is not such a message).
    std::string dispatch(std::string_view text);
    // The web view whose dispatch() is running on this thread, or null: a
    // body deep in a call (a file dialog) can still reach its page.
    static Webview* dispatching();

    // Runs a script in the page through the engine's sink; dropped while
    // no engine is there.
    void evalScript(const std::string& script);
    void setScriptSink(ScriptSink sink) { sink_ = std::move(sink); }

    // The engine's native window (dialog parent, key forwarding); null when
    // the engine has none.
    void* nativeWindow() const { return nativeWindow_; }
    void setNativeWindow(void* window) { nativeWindow_ = window; }
    const KeyPoster& keyPoster() const { return keyPoster_; }
    void setKeyPoster(KeyPoster poster) { keyPoster_ = std::move(poster); }
    // The platform type of that window, so a dialog knows who answers it.
    const std::string& nativeWindowType() const { return nativeWindowType_; }
    void setNativeWindowType(std::string type) { nativeWindowType_ = std::move(type); }

    void addObserver(WebviewObserver* observer);
    void removeObserver(WebviewObserver* observer);

private:
    std::map<std::string, WebviewFunction, std::less<>> functions_;
    std::vector<std::string> order_;
    ScriptSink sink_;
    void* nativeWindow_ = nullptr;
    KeyPoster keyPoster_;
    std::string nativeWindowType_;
    std::vector<WebviewObserver*> observers_;
};

// The compact JSON text of a value as the page gets it: UTF-8 kept, invalid
// UTF-8 replaced by U+FFFD.
std::string compactJson(const nlohmann::json& value);

}  // namespace vstwebview
