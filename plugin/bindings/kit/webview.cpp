#include "plugin/bindings/kit/webview.h"

#include <algorithm>
#include <climits>

namespace vstwebview {

namespace {

// Defines one page function. The engine's prelude supplies window._rpcPost,
// which carries the text to the host; the host answers by running the
// resolve script that dispatch() builds.
std::string functionScript(const std::string& name) {
    const std::string quoted = compactJson(name);
    return "(function(){var n=" + quoted +
           ";window[n]=function(){var r=window._rpc=window._rpc||{};if(!r.nextSeq)r.nextSeq=1;"
           "var seq=r.nextSeq++;var params=Array.prototype.slice.call(arguments);"
           "return new Promise(function(resolve,reject){r[seq]={resolve:resolve,reject:reject};"
           "window._rpcPost(JSON.stringify({id:seq,method:n,params:params}));});};})();\n";
}

thread_local Webview* dispatchingView = nullptr;

// Restores the outer value: a dialog's nested loop may dispatch another call.
class DispatchScope {
public:
    explicit DispatchScope(Webview* view) : outer_(dispatchingView) { dispatchingView = view; }
    ~DispatchScope() { dispatchingView = outer_; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    Webview* outer_;
};

}  // namespace

Webview* Webview::dispatching() { return dispatchingView; }

std::string compactJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Webview::~Webview() {
    // An observer may remove itself while it is told.
    const std::vector<WebviewObserver*> observers = observers_;
    for (WebviewObserver* observer : observers) observer->webviewClosed(this);
}

void Webview::Bind(const std::string& name, WebviewFunction function) {
    auto [it, inserted] = functions_.insert_or_assign(name, std::move(function));
    (void)it;
    if (inserted) order_.push_back(name);
}

bool Webview::isBound(std::string_view name) const {
    return functions_.find(name) != functions_.end();
}

std::string Webview::pageScript() const {
    std::string script = "window._rpc=window._rpc||{};if(!window._rpc.nextSeq)window._rpc.nextSeq=1;\n";
    for (const std::string& name : order_) script += functionScript(name);
    return script;
}

std::string Webview::dispatch(std::string_view text) {
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return {};
    const auto id = message.find("id");
    const auto method = message.find("method");
    // Only an integer id goes back into the script: nothing the page sent
    // is ever pasted into it as text.
    if (id == message.end() || !id->is_number_integer() || method == message.end() || !method->is_string())
        return {};
    const auto seq = id->get<long long>();
    if (seq < INT_MIN || seq > INT_MAX) return {};
    const std::string name = method->get<std::string>();
    const auto found = functions_.find(name);
    if (found == functions_.end()) return {};

    const auto params = message.find("params");
    const nlohmann::json args = params == message.end() ? nlohmann::json::array() : *params;
    // A copy: the function may bind this very name again while it runs.
    const WebviewFunction function = found->second;
    nlohmann::json answer;
    const DispatchScope scope(this);
    try {
        answer = function(this, static_cast<int>(seq), name, args);
    } catch (...) {
        // One faulty body must not take the host down with it.
        answer = {{"error", "internal error"}, {"ok", false}};
    }
    const std::string number = std::to_string(seq);
    return "window._rpc[" + number + "].resolve(" + compactJson(answer) + "); delete window._rpc[" + number + "]";
}

void Webview::evalScript(const std::string& script) {
    if (sink_) sink_(script);
}

void Webview::addObserver(WebviewObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Webview::removeObserver(WebviewObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

}  // namespace vstwebview
