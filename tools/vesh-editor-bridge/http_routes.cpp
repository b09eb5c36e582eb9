/*
 * Maps HTTP requests to the bridge host and its page channel. A check before routing refuses paths
 * without the token; after it come the fixed __bridge/ and __test/ routes, and last a catch-all
 * that serves files below the page's resources root. HTML files get a script tag for kit.js, which
 * joins the transport script from prelude() with the kit's own script. From then on the page posts
 * its calls to __bridge/call, evaluates the scripts in the answer, and collects other scripts
 * through a long poll on __bridge/events.
 */
#include "tools/vesh-editor-bridge/http_routes.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/vesh-editor-bridge/bridge_host.h"

namespace vesh::bridge {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* contentType(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

// A path below the root, or empty: no "..", nothing that leaves the root
// through a link, regular files only.
fs::path fileBelow(const fs::path& root, const std::string& relative) {
    // Normalising folds inner steps, so "a/../b" becomes "b" and is accepted, while "a/../../b"
    // becomes "../b" and is refused below.
    const fs::path rel = fs::path(relative).lexically_normal();
    if (rel.empty() || rel.is_absolute()) return {};
    for (const fs::path& part : rel)
        if (part == "..") return {};
    std::error_code ec;
    // Both paths are resolved through their links before they are compared; otherwise a root that
    // is itself reached through a link would not match its own files.
    const fs::path realRoot = fs::canonical(root, ec);
    if (ec) return {};
    const fs::path real = fs::canonical(realRoot / rel, ec);
    if (ec || !fs::is_regular_file(real, ec)) return {};
    // Compared part by part, not as text: for a root /x/res the file /x/res2/a shares the
    // characters but not the part "res", so it is refused.
    const auto mismatch = std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
    return mismatch.first == realRoot.end() ? real : fs::path();
}

bool readWhole(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// The kit script goes before every script of the page, as the desktop
// engine runs it before the document's own.
std::string withKitScript(std::string html, const std::string& token) {
    const std::string tag = "<script src=\"/" + token + "/__bridge/kit.js\"></script>";
    // Looks for the literal tag, whose length is the 6 below. A page that writes it another way,
    // or has none, gets the script in front of the whole text.
    const auto head = html.find("<head>");
    if (head == std::string::npos) return tag + html;
    html.insert(head + 6, tag);
    return html;
}

// Carries posted texts to the host and runs what comes back; polls the
// script stream for the scripts the plug-in runs on its own. Posts go one
// after another, as a web view hands its messages over: fetches in flight
// together may reach the server in any order, and a drag's beginEdit must
// not arrive after its first performEdit. Once the page is going away a
// post goes at once as a keepalive request (the browser allows keepalive
// bodies of 64 KiB at most), so a call made then (an upload's abort) still
// arrives, as it would through a native engine.
std::string prelude(const std::string& token) {
    // The catch after each send keeps the chain of posts going when one fails. The keepalive limit
    // counts UTF-16 units, each at most 3 bytes in UTF-8: 16383 units are at most 49149 bytes,
    // below the 64 KiB limit. The indirect (0,eval) runs scripts in the global scope, not inside
    // this function. A poll that fails is tried again after 500 ms, with the same "after" number
    // unless an answer had already moved it.
    return "(function(){var base='/" + token +
           "/__bridge/';"
           "var posts=Promise.resolve(),leaving=false;"
           "window.addEventListener('pagehide',function(){leaving=true;});"
           "window._rpcPost=function(text){var send=function(){return fetch(base+'call',{method:'POST',"
           "body:text,keepalive:leaving&&text.length<16384,headers:{'Content-Type':'text/plain'}})"
           ".then(function(r){return r.text();}).then(function(s){if(s)(0,eval)(s);});};"
           "if(leaving){send().catch(function(e){console.error(e);});return;}"
           "posts=posts.then(send).catch(function(e){console.error(e);});};"
           "var after=0;function poll(){fetch(base+'events?after='+after).then(function(r){return r.json();})"
           ".then(function(d){after=d.next;d.scripts.forEach(function(s){try{(0,eval)(s);}catch(e){"
           "console.error(e);}});poll();}).catch(function(){setTimeout(poll,500);});}"
           "poll();})();\n";
}

bool parseId(const std::string& text, unsigned& id) {
    try {
        std::size_t used = 0;
        const unsigned long v = std::stoul(text, &used);
        // stoul stops at the first odd character, so "12x" uses 2 of 3 characters and is refused.
        // Empty text throws and ends in the catch.
        if (used != text.size() || v > 0xFFFFFFFFul) return false;
        id = static_cast<unsigned>(v);
        return true;
    } catch (...) {
        return false;
    }
}

void sendJson(httplib::Response& res, const json& value) {
    res.set_content(value.dump(), "application/json");
}

}  // namespace

std::string freshToken() {
    std::random_device random;
    std::string token;
    const char* digits = "0123456789abcdef";
    // Each digit takes the low 4 bits of one draw, so 32 digits carry 128 bits.
    for (int i = 0; i < 32; ++i) token += digits[random() & 15u];
    return token;
}

void addRoutes(httplib::Server& server, BridgeHost& host, const std::string& token) {
    const std::string prefix = "/" + token + "/";
    server.set_pre_routing_handler([prefix](const httplib::Request& req, httplib::Response& res) {
        // The prefix includes the closing slash, so neither the bare token nor a longer word that
        // begins with it matches.
        if (req.path.compare(0, prefix.size(), prefix) == 0) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("forbidden\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        // Stops the browser from storing answers, so a reload fetches the kit script and the
        // resources anew.
        res.set_header("Cache-Control", "no-store");
    });

    const std::string p = "/" + token;
    server.Get(p + "/__bridge/kit.js", [&host, token](const httplib::Request&, httplib::Response& res) {
        // The prelude comes first so that window._rpcPost exists when the kit script runs.
        res.set_content(prelude(token) + host.page().kitScript(), "text/javascript; charset=utf-8");
    });
    server.Post(p + "/__bridge/call", [&host](const httplib::Request& req, httplib::Response& res) {
        res.set_content(host.deliver(req.body), "text/javascript; charset=utf-8");
    });
    server.Get(p + "/__bridge/events", [&host](const httplib::Request& req, httplib::Response& res) {
        // Stays 0 when the number is missing or unreadable, which asks for the scripts still kept
        // from the start.
        std::uint64_t after = 0;
        try {
            after = std::stoull(req.get_param_value("after"));
        } catch (...) {
        }
        std::uint64_t next = after;
        // Holds the request for up to 10 seconds until a newer script exists. On a timeout the
        // list is empty and the page polls again.
        const std::vector<std::string> scripts = host.page().scriptsAfter(after, 10000, next);
        sendJson(res, {{"next", next}, {"scripts", scripts}});
    });

    server.Post(p + "/__test/dialog", [&host](const httplib::Request& req, httplib::Response& res) {
        unsigned afterMs = 0;
        // parseId() serves here as a plain 32-bit number parser. Without the parameter the delay
        // is 0.
        if (req.has_param("after_ms") && !parseId(req.get_param_value("after_ms"), afterMs)) {
            res.status = 400;
            return;
        }
        host.page().queueDialogAnswer(req.body, afterMs);
        sendJson(res, {{"ok", true}});
    });
    server.Get(p + "/__test/keys", [&host](const httplib::Request&, httplib::Response& res) {
        sendJson(res, host.page().postedKeys());
    });
    server.Post(p + "/__test/param", [&host](const httplib::Request& req, httplib::Response& res) {
        // With exceptions turned off, bad JSON gives a discarded value that is not an object, so
        // it ends as ok false like a missing or wrongly typed field.
        const json body = json::parse(req.body, nullptr, false);
        bool ok = false;
        if (body.is_object() && body.contains("id") && body["id"].is_number_unsigned() && body.contains("value") &&
            body["value"].is_number())
            ok = host.setParameter(body["id"].get<unsigned>(), body["value"].get<double>());
        sendJson(res, {{"ok", ok}});
    });
    server.Get(p + "/__test/param", [&host](const httplib::Request& req, httplib::Response& res) {
        unsigned id = 0;
        if (!parseId(req.get_param_value("id"), id)) {
            res.status = 400;
            return;
        }
        sendJson(res, {{"controller", host.controllerValue(id)}, {"processor", host.processorValue(id)},
                       {"processorTakesChanges", host.processorTakesChanges()}});
    });
    server.Get(p + "/__test/edits", [&host](const httplib::Request&, httplib::Response& res) {
        sendJson(res, host.edits());
    });
    server.Get(p + "/__test/output", [&host](const httplib::Request&, httplib::Response& res) {
        sendJson(res, host.outputLevel());
    });
    server.Get(p + "/__test/view", [&host](const httplib::Request&, httplib::Response& res) {
        sendJson(res, host.viewState());
    });

    // Must stay the last GET route: the server takes the first pattern that matches, and this one
    // would also match the __bridge/ and __test/ paths. The root is asked for on each request,
    // because openPage() may set it anew.
    server.Get(p + "/(.*)", [&host, token](const httplib::Request& req, httplib::Response& res) {
        const fs::path file = fileBelow(host.page().resourcesRoot(), req.matches[1]);
        std::string body;
        if (file.empty() || !readWhole(file, body)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        if (file.extension() == ".html") body = withKitScript(std::move(body), token);
        res.set_content(body, contentType(file));
    });
}

}  // namespace vesh::bridge
