#include "tests/support/https/tone_test_site.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace vesh::test {

namespace {

constexpr std::uint64_t kStreamBytes = ToneTestSite::kStreamBytes;

struct Link {
    std::string href, text;
    bool newWindow = false;
    bool byScript = false;  // window.open from the click handler
};

std::string page(const std::string& title, const std::vector<Link>& links, const std::string& script = {}) {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title><style>body{margin:0}a{position:absolute;display:block;left:" +
                       std::to_string(ToneTestSite::kLinkLeft) + "px;width:" + std::to_string(ToneTestSite::kLinkWidth) +
                       "px;height:" + std::to_string(ToneTestSite::kLinkHeight) +
                       "px;background:#ddd}</style></head><body>";
    for (std::size_t i = 0; i < links.size(); ++i)
        html += "<a style=\"top:" + std::to_string(ToneTestSite::kLinkTop + ToneTestSite::kLinkStep * int(i)) +
                "px\" href=\"" + links[i].href + "\"" + (links[i].newWindow ? " target=\"_blank\"" : "") +
                (links[i].byScript ? " onclick=\"window.open(this.href);return false\"" : "") + ">" +
                links[i].text + "</a>";
    if (!script.empty()) html += "<script>" + script + "</script>";
    return html + "</body></html>";
}

std::string hostOf(const httplib::Request& req) {
    std::string host = req.get_header_value("Host");
    if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

void attachment(httplib::Response& res, const std::string& name) {
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

}  // namespace

ToneTestSite::ToneTestSite(const PemPair& certificate, ToneSiteFiles files) : files_(std::move(files)) {
    server_ = std::make_unique<httplib::SSLServer>([&certificate](SSL_CTX& ctx) { return useCertificate(ctx, certificate); });
    if (!server_->is_valid()) throw std::runtime_error("test site: TLS setup failed");

    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex_);
        requests_.push_back({hostOf(req), req.target, req.get_header_value("Cookie")});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "t3k_session=signed-in; Path=/; Secure; Max-Age=3600");
        res.set_content(page("TONE3000 Home", {{"/tone", "Tones"}}), "text/html");
    });
    server_->Get("/tone", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("Tone",
                             {{"/files/clean.nam?token=secret&id=7", "nam"},
                              {"/files/cab.wav", "wav"},
                              {"/files/pack.zip", "zip"},
                              {"/files/notes.txt", "txt"},
                              {"/files/huge.wav", "huge"},
                              {"file:///etc/hostname", "file"},
                              {"ftp://127.0.0.1/notes.txt", "ftp"}}),
                        "text/html");
    });
    server_->Get("/popup", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string port = std::to_string(port_);
        const std::string same = "https://" + hostOf(req) + ":" + port, other = "https://" + files_.otherHost + ":" + port;
        res.set_content(page("Popups", {{same + "/tone", "same", true},
                                        {other + "/", "other", true},
                                        {same + "/tone", "same by script", false, true},
                                        {other + "/", "other by script", false, true}},
                             // Without a click: never opened.
                             "window.open('" + same + "/mic');window.open('" + other + "/mic');"),
                        "text/html");
    });
    server_->Get("/store", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("store:asking", {},
                             "var had=localStorage.getItem('t3k');localStorage.setItem('t3k','1');"
                             "document.title=had?'store:had':'store:new';"),
                        "text/html");
    });
    server_->Get("/mic", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("mic:asking", {},
                             "navigator.mediaDevices.getUserMedia({audio:true})"
                             ".then(function(){document.title='mic:granted';},"
                             "function(e){document.title='mic:'+e.name;});"),
                        "text/html");
    });
    server_->Get("/files/clean.nam", [this](const httplib::Request&, httplib::Response& res) {
        attachment(res, "Clean Tone.nam");
        res.set_content(files_.nam, "application/octet-stream");
    });
    server_->Get("/files/cab.wav", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(files_.wav, "application/octet-stream");
    });
    server_->Get("/files/pack.zip", [this](const httplib::Request&, httplib::Response& res) {
        attachment(res, "Pack.zip");
        res.set_content(files_.zip, "application/zip");
    });
    server_->Get("/files/notes.txt", [](const httplib::Request&, httplib::Response& res) {
        attachment(res, "notes.txt");
        res.set_content("just text\n", "text/plain");
    });
    server_->Get("/files/huge.wav", [this](const httplib::Request&, httplib::Response& res) {
        // Chunked: the size is never announced, so only a watchdog can stop it.
        res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
            static const std::string chunk(1 << 20, '\0');
            if (offset >= kStreamBytes || !sink.write(chunk.data(), chunk.size())) {
                sink.done();
                return false;
            }
            std::lock_guard lock(mutex_);
            streamed_ = offset + chunk.size();
            return true;
        });
    });

    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test site: cannot bind");
    port_ = static_cast<std::uint16_t>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

ToneTestSite::~ToneTestSite() {
    server_->stop();
    thread_.join();
}

std::string ToneTestSite::url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
}

std::vector<SiteRequest> ToneTestSite::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::uint64_t ToneTestSite::streamedBytes() const {
    std::lock_guard lock(mutex_);
    return streamed_;
}

}  // namespace vesh::test
