/*
 * Implements the browser engine on WebKitGTK: a factory builds engines, each owning one web view,
 * and engines on the same profile folder share one web context. Creation finds or makes the
 * context, builds the view, places it in the parent container and hands the engine to the caller's
 * callback. After that the view's signals arrive at static handlers, which ask or inform the owner
 * through the WebEngineEvents callbacks. Downloads are announced on the shared context and routed
 * back to the engine whose view started them. Clearing of website data is counted in batches, so
 * that a cache clear reports completion only after the clears requested before it.
 */
#include "platform/webkit_engine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "platform/gtk_start.h"
#include "platform/webkit_download.h"

namespace vesh::platform {

namespace fs = std::filesystem;

namespace {

// Key under which a view carries a pointer to its engine. onDownloadStarted looks it up, and the
// engine's destructor sets it back to null.
constexpr const char* kEngineKey = "vesh-t3k-engine";

class WebKitEngine;

// Which folder a profile's EBWebView is: deleted and made again, it is
// another one.
std::pair<dev_t, ino_t> folderIdentity(const fs::path& profile) {
    struct stat st {};
    if (::stat((profile / "EBWebView").c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// The web context of one profile folder, shared by its engines.
struct ProfileContext {
    WebKitWebContext* context = nullptr;
    WebKitWebsiteDataManager* data = nullptr;
    std::pair<dev_t, ino_t> folder{0, 0};

    ~ProfileContext() {
        if (context) g_object_unref(context);
        if (data) g_object_unref(data);
    }
};

// One engine's view with its profile's context. Downloads the view started
// share it, so the view is destroyed only once WebKit is done with them.
struct ViewHolder {
    std::shared_ptr<ProfileContext> profile;
    WebKitWebView* view = nullptr;

    // Releases the reference the engine's constructor took with g_object_ref_sink. The profile
    // member is destroyed only after this body, so the web context is still there while the view
    // is torn down.
    ~ViewHolder() {
        if (!view) return;
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
    }
};

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer);

// Builds the data manager first, since the context is created from it, and stores both in p at
// once so that an early return releases whatever exists so far. Returns null with a message in
// error on failure.
std::shared_ptr<ProfileContext> makeContext(const fs::path& profile, WebKitEngineSetup* setup, std::string& error) {
    const fs::path base = profile / "EBWebView";
    std::error_code ec;
    fs::create_directories(base, ec);
    const std::string data = (base / "Data").string(), cache = (base / "Cache").string();
    auto p = std::make_shared<ProfileContext>();
    p->data = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                              cache.c_str(), nullptr);
    if (!p->data) {
        error = "the browser profile could not be opened";
        return nullptr;
    }
    webkit_website_data_manager_set_tls_errors_policy(p->data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    // The engine's only password store: HTTP sign-in credentials in the keyring.
    webkit_website_data_manager_set_persistent_credential_storage_enabled(p->data, FALSE);
    const std::string cookies = (base / "Cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(p->data),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    p->context = webkit_web_context_new_with_website_data_manager(p->data);
    webkit_web_context_set_cache_model(p->context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // The embedder's additions come after the defaults above, so they can override them. A refusal
    // drops the half-made context.
    if (setup && !setup->setUpContext(p->context, error)) return nullptr;
    // No engine is passed as user data because several engines may share this context; the handler
    // finds the right one from the download's view.
    g_signal_connect(p->context, "download-started", G_CALLBACK(&onDownloadStarted), nullptr);
    // Taken after the directories were created, so there is a folder to identify. contextFor
    // compares this value later to notice that the folder was replaced.
    p->folder = folderIdentity(profile);
    return p;
}

// Website data is grouped by registrable domain or host; an origin's data
// is the group named after its host or after a parent domain of it.
bool dataBelongsTo(const char* name, std::string_view host) {
    if (!name || !*name) return false;
    const std::string_view n(name);
    if (host == n) return true;
    return host.size() > n.size() && host.substr(host.size() - n.size()) == n && host[host.size() - n.size() - 1] == '.';
}

std::string hostOf(const std::string& origin) {
    GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    const char* host = g_uri_get_host(uri);
    std::string out = host ? host : "";
    g_uri_unref(uri);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

// Clearing runs as several asynchronous calls; the cache's completion is
// told only once every call of the batch has finished, so the page opened
// next never sees data that was still being removed.
struct ClearBatch {
    int pending = 0;
    std::function<void()> done;
    // Expires with the engine that opened the batch, so a clear that finishes after the engine is
    // gone does not call back to its owner.
    std::weak_ptr<int> engineLife;

    void finishOne() {
        // Reaching zero without a done callback is normal: the calls so far came from clearCookies
        // or clearSiteData, and a later clearCache may raise the count again. done is moved out
        // before it runs, so it is called at most once.
        if (--pending > 0 || !done) return;
        auto run = std::move(done);
        done = nullptr;
        if (!engineLife.expired()) run();
    }
};

// Heap-allocated user data for one asynchronous call; the completion handler that receives it
// deletes it.
struct ClearCall {
    std::shared_ptr<ClearBatch> batch;
    std::string host;  // for a fetch: whose data to remove
    WebKitWebsiteDataManager* data = nullptr;
};

// The result is collected without asking for the error, so a clear that failed still counts as
// finished and the batch goes on to its completion.
void onCleared(GObject* source, GAsyncResult* result, gpointer p) {
    auto* call = static_cast<ClearCall*>(p);
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
    call->batch->finishOne();
    delete call;
}

void onRemoved(GObject* source, GAsyncResult* result, gpointer p) {
    auto* call = static_cast<ClearCall*>(p);
    webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
    call->batch->finishOne();
    delete call;
}

// Second step of clearSiteData: picks the fetched entries that belong to the host and starts one
// removal for them. With no match, the fetch simply counts as finished.
void onFetched(GObject* source, GAsyncResult* result, gpointer p) {
    auto* call = static_cast<ClearCall*>(p);
    auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
    GList* all = webkit_website_data_manager_fetch_finish(manager, result, nullptr);
    GList* mine = nullptr;
    for (GList* item = all; item; item = item->next) {
        auto* data = static_cast<WebKitWebsiteData*>(item->data);
        if (dataBelongsTo(webkit_website_data_get_name(data), call->host)) mine = g_list_prepend(mine, data);
    }
    if (mine) {
        // Counted before this fetch is marked finished below. With the fetch as the only open
        // call, pending goes 1, 2, then 1, and reaches 0 when onRemoved runs; in the other order
        // it would touch 0 and report completion too early.
        ++call->batch->pending;
        webkit_website_data_manager_remove(manager, WEBKIT_WEBSITE_DATA_ALL, mine, nullptr, &onRemoved,
                                           new ClearCall{call->batch, {}, manager});
        // mine only borrows entries from all, so its links alone are freed here; the entries
        // themselves are released with all.
        g_list_free(mine);
    }
    g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    call->batch->finishOne();
    delete call;
}

// Turns WebKit's request type into the name given to the permissionRequested callback. A type not
// listed becomes "other" and is still put to the owner rather than decided here.
std::string permissionName(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen capture arrives as the same request type as camera and microphone, so it is told
        // apart first.
        if (webkit_user_media_permission_is_for_display_device(media)) return "screen";
        return webkit_user_media_permission_is_for_video_device(media) ? "camera" : "microphone";
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return "geolocation";
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return "notifications";
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return "clipboard";
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return "pointer-lock";
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return "device-info";
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return "media-key-system";
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return "website-data";
    return "other";
}

class WebKitEngine final : public WebEngine {
public:
    // The setup pointer is used only during construction and is not kept. The settings must be
    // complete before the view is created, because they are passed in as a construction property.
    WebKitEngine(std::shared_ptr<ProfileContext> profile, WebEngineEvents events, WebKitEngineSetup* setup)
        : profile_(profile), events_(std::move(events)), holder_(std::make_shared<ViewHolder>()) {
        holder_->profile = std::move(profile);
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_javascript(settings, TRUE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        // Pages open windows only from a click; the rules then decide.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        // Inside a host's process GL contexts of our own are a risk.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // Runs after the defaults, so an embedder can change any of them for this view.
        if (setup) setup->setUpSettings(settings);
        // A content manager of its own with nothing in it: no injected
        // script and no message handler reach the page.
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", profile_->context, "settings",
                                             settings, "user-content-manager", content, nullptr));
        // The view holds its own references to both objects, so the ones from their creation are
        // given up.
        g_object_unref(content);
        g_object_unref(settings);
        // A new widget starts with a floating reference. Sinking it makes this a real one that
        // belongs to the holder, so taking the view out of its container does not destroy it.
        g_object_ref_sink(view_);
        holder_->view = view_;
        g_object_set_data(G_OBJECT(view_), kEngineKey, this);

        g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitEngine::onDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&WebKitEngine::onCreate), this);
        g_signal_connect(view_, "permission-request", G_CALLBACK(&WebKitEngine::onPermission), this);
        g_signal_connect(view_, "notify::uri", G_CALLBACK(&WebKitEngine::onUri), this);
        g_signal_connect(view_, "notify::title", G_CALLBACK(&WebKitEngine::onTitle), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitEngine::onLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(&WebKitEngine::onLoadFailed), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebKitEngine::onTerminated), this);
        g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(&WebKitEngine::onResponsive), this);
        // The list belongs to the view and is not referenced here, so it is usable only as long as
        // the view is.
        history_ = webkit_web_view_get_back_forward_list(view_);
        g_signal_connect(history_, "changed", G_CALLBACK(&WebKitEngine::onHistory), this);
    }

    // The order matters. Signals go first, so nothing calls into a dying engine, and the key is
    // cleared so that a download the view starts later is cancelled instead of adopted. The view
    // itself goes with the last ViewHolder reference: here, or with the last download.
    ~WebKitEngine() override {
        g_signal_handlers_disconnect_by_data(history_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        g_object_set_data(G_OBJECT(view_), kEngineKey, nullptr);
        // detach() empties each item's hooks before cancelling it. The ended hook, which erases
        // from downloads_, therefore cannot run and disturb this loop.
        for (auto& d : downloads_) d->detach();
        downloads_.clear();
        // Downloads still in flight keep the view; out of the window it waits.
        if (holder_.use_count() > 1) {
            if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
                gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
            webkit_web_view_stop_loading(view_);
        }
    }

    void place(GtkContainer* parent) {
        gtk_container_add(parent, GTK_WIDGET(view_));
        gtk_widget_show(GTK_WIDGET(view_));
    }

    void navigate(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }
    // Falls back to a plain reload when the page process is alive or when no address was ever
    // reported.
    void reload() override {
        // An ended page process takes the view's address with it; the page
        // last shown comes back.
        if (pageEnded_ && !address_.empty()) {
            pageEnded_ = false;
            webkit_web_view_load_uri(view_, address_.c_str());
            return;
        }
        webkit_web_view_reload(view_);
    }
    void goBack() override { webkit_web_view_go_back(view_); }
    void goForward() override { webkit_web_view_go_forward(view_); }
    bool canGoBack() const override { return webkit_web_view_can_go_back(view_); }
    bool canGoForward() const override { return webkit_web_view_can_go_forward(view_); }

    // Leaves the batch open, so a clearCache that follows also waits for this call. The 0 passed
    // to the clear is the time span and covers data of every age.
    void clearCookies() override {
        auto batch = openBatch();
        ++batch->pending;
        webkit_website_data_manager_clear(profile_->data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr, &onCleared,
                                          new ClearCall{batch, {}, profile_->data});
    }

    // WebKit removes entries rather than hosts, so the entries are fetched first and onFetched
    // filters them. An origin without a host, such as "about:blank", clears nothing.
    void clearSiteData(const std::string& origin) override {
        const std::string host = hostOf(origin);
        if (host.empty()) return;
        auto batch = openBatch();
        ++batch->pending;
        webkit_website_data_manager_fetch(profile_->data, WEBKIT_WEBSITE_DATA_ALL, nullptr, &onFetched,
                                          new ClearCall{batch, host, profile_->data});
    }

    // Closes the open batch with a callback. After clearCookies and clearSiteData with nothing
    // finished yet, pending is 2 and becomes 3 here; done runs when all three, plus any removal
    // the fetch starts, have ended. The calls' own ClearCall objects keep the batch alive once
    // batch_ is reset.
    void clearCache(std::function<void()> done) override {
        auto batch = openBatch();
        batch_.reset();  // the next clearing call starts a batch of its own
        batch->done = std::move(done);
        ++batch->pending;
        webkit_website_data_manager_clear(
            profile_->data,
            static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
            nullptr, &onCleared, new ClearCall{batch, {}, profile_->data});
    }

    // A download that this engine's view started.
    void adopt(WebKitDownload* download) {
        // The hooks capture this engine as a raw pointer. That holds because an item stays in
        // downloads_ until it ends, and the destructor detaches the ones still listed.
        WebKitDownloadItem::Hooks hooks;
        hooks.decide = [this](const std::shared_ptr<WebDownload>& d) {
            const auto starting = events_.downloadStarting;
            return starting && starting(d);
        };
        hooks.progress = [this](const std::shared_ptr<WebDownload>& d) {
            if (const auto progress = events_.downloadProgress) progress(d);
        };
        hooks.ended = [this](const std::shared_ptr<WebDownload>& d, WebDownloadEnd end, int reason) {
            // The raw pointer stays valid after the erase below, because d holds the item for the
            // length of the call.
            auto* item = static_cast<WebKitDownloadItem*>(d.get());
            const auto kept = std::find_if(downloads_.begin(), downloads_.end(),
                                           [item](const auto& mine) { return mine.get() == item; });
            if (kept != downloads_.end()) downloads_.erase(kept);
            const auto ended = events_.downloadEnded;
            // A refused download leaves the list like any other, but the owner is not told of its
            // end, having turned it down or never been asked.
            if (ended && !item->refused()) ended(d, end, reason);
        };
        // The item gets holder_ as its origin, which is what keeps the view alive until WebKit is
        // done with the download.
        auto item = std::make_shared<WebKitDownloadItem>(download, holder_, std::move(hooks));
        downloads_.push_back(item);
        item->start();
    }

private:
    // Returns the batch that clearing calls are currently joining, opening one if the last was
    // closed by clearCache.
    std::shared_ptr<ClearBatch> openBatch() {
        if (!batch_) {
            batch_ = std::make_shared<ClearBatch>();
            batch_->engineLife = life_;
        }
        return batch_;
    }

    // Tells the owner about a new address once: commit and finish of the same load both come here,
    // and the second finds it unchanged. address_ also serves reload() after the page process has
    // ended.
    void reportAddress() {
        const char* uri = webkit_web_view_get_uri(view_);
        const std::string address = uri ? uri : "";
        // An ended page process empties the view's address; the window
        // keeps showing the page's.
        if (address.empty() || address == address_) return;
        address_ = address;
        if (const auto changed = events_.addressChanged) changed(address);
    }

    // Shared by the new-window policy decision and the "create" signal. It passes on the address,
    // empty if there is none, and whether a user gesture caused the request.
    void requestWindow(WebKitNavigationAction* action) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const bool gesture = webkit_navigation_action_is_user_gesture(action);
        if (const auto requested = events_.newWindowRequested) requested(uri ? uri : "", gesture);
    }

    // Every handled case settles the decision before returning TRUE, which tells WebKit not to
    // apply its default.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
        auto* me = static_cast<WebKitEngine*>(self);
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            // Without a callback the navigation goes ahead; a callback returning false stops it.
            // The function is copied, and only the decision is touched afterwards, so the callback
            // may destroy the engine.
            const auto starting = me->events_.navigationStarting;
            if (starting && !starting(uri ? uri : ""))
                webkit_policy_decision_ignore(decision);
            else
                webkit_policy_decision_use(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            // The engine never opens a window; the rules get the request.
            me->requestWindow(
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            // As a browser does: what is marked as an attachment, or what
            // cannot be shown, is downloaded.
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
            SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
            const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
            // Compares the first ten characters without regard to case, so "Attachment;
            // filename=a.zip" counts and "inline" does not. Choosing download makes the context
            // emit "download-started", which leads to adopt().
            const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
            if (attachment || !webkit_response_policy_decision_is_mime_type_supported(response_decision))
                webkit_policy_decision_download(decision);
            else
                webkit_policy_decision_use(decision);
            return TRUE;
        }
        default:
            return FALSE;
        }
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
        static_cast<WebKitEngine*>(self)->requestWindow(action);
        // Returning no widget tells WebKit that no new view was made, so the script's request to
        // open a window yields none.
        return nullptr;
    }

    // Grants only on an explicit yes; with no callback installed every request is denied.
    static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
        const auto ask = static_cast<WebKitEngine*>(self)->events_.permissionRequested;
        if (ask && ask(permissionName(request)))
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }

    // The address while a load is only asked for stays the page's; it
    // changes when the new page commits (a download never does) and for
    // moves within the page.
    static void onUri(WebKitWebView* view, GParamSpec*, gpointer self) {
        // During a load the address is left to onLoadChanged, which reports it at commit.
        // Otherwise the change is a move within the page, such as to a fragment, and is reported
        // at once.
        if (!webkit_web_view_is_loading(view)) static_cast<WebKitEngine*>(self)->reportAddress();
    }

    static void onTitle(WebKitWebView* view, GParamSpec*, gpointer self) {
        const char* title = webkit_web_view_get_title(view);
        if (const auto changed = static_cast<WebKitEngine*>(self)->events_.titleChanged) changed(title ? title : "");
    }

    // A failed load also reaches the finished event, after "load-failed". The flag set there is
    // read here, so navigationCompleted is called once per finished load, with false for a
    // failure.
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        auto* me = static_cast<WebKitEngine*>(self);
        if (event == WEBKIT_LOAD_STARTED) me->loadFailed_ = me->pageEnded_ = false;
        if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) me->reportAddress();
        if (event != WEBKIT_LOAD_FINISHED) return;
        if (const auto completed = me->events_.navigationCompleted) completed(!me->loadFailed_);
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
        static_cast<WebKitEngine*>(self)->loadFailed_ = true;
        return FALSE;  // the engine's own error page
    }

    static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        // Remembered so that reload() loads the last address again; the start of the next load
        // clears it.
        static_cast<WebKitEngine*>(self)->pageEnded_ = true;
        // Every reason leaves a dead page that a reload brings back; the
        // engine's network side restarts by itself and is never reported.
        if (const auto failed = static_cast<WebKitEngine*>(self)->events_.processFailed)
            failed(WebProcessFailure::PageExited);
    }

    static void onResponsive(WebKitWebView* view, GParamSpec*, gpointer self) {
        // The property notifies in both directions; only the change to unresponsive is reported.
        if (webkit_web_view_get_is_web_process_responsive(view)) return;
        if (const auto failed = static_cast<WebKitEngine*>(self)->events_.processFailed)
            failed(WebProcessFailure::PageUnresponsive);
    }

    static void onHistory(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self) {
        if (const auto changed = static_cast<WebKitEngine*>(self)->events_.historyChanged) changed();
    }

    std::shared_ptr<ProfileContext> profile_;
    WebEngineEvents events_;
    std::shared_ptr<ViewHolder> holder_;
    WebKitWebView* view_ = nullptr;
    WebKitBackForwardList* history_ = nullptr;
    std::vector<std::shared_ptr<WebKitDownloadItem>> downloads_;
    // Carries no data: its lifetime is the point. Batches keep a weak pointer to it to tell
    // whether the engine still exists.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // The batch that further clearing calls join; null before the first call and after each
    // clearCache.
    std::shared_ptr<ClearBatch> batch_;
    std::string address_;
    bool loadFailed_ = false;
    bool pageEnded_ = false;
};

// Finds the engine through the pointer stored on the view. There is none when the download has no
// view or when the engine was destroyed while its view lives on for other downloads.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto* engine = view ? static_cast<WebKitEngine*>(g_object_get_data(G_OBJECT(view), kEngineKey)) : nullptr;
    if (engine)
        engine->adopt(download);
    else
        webkit_download_cancel(download);  // no rules to ask: nothing is written
}

class WebKitEngineFactory final : public WebEngineFactory {
public:
    explicit WebKitEngineFactory(std::unique_ptr<WebKitEngineSetup> setup) : setup_(std::move(setup)) {}

    // Returns false only if GTK cannot start, and then done is not called. In every other case it
    // returns true and has already called done once, with either an engine or a null one and a
    // message.
    bool create(const fs::path& profile, void* parent, WebEngineEvents events, Done done) override {
        if (!startGtk()) return false;
        // The parent comes as an untyped pointer, so its GObject type is checked before it is used
        // as a container.
        if (!parent || !GTK_IS_CONTAINER(parent)) {
            done(nullptr, "no place for the page in the window");
            return true;
        }
        std::string error;
        auto context = contextFor(profile, error);
        if (!context) {
            done(nullptr, error);
            return true;
        }
        auto engine = std::make_unique<WebKitEngine>(std::move(context), std::move(events), setup_.get());
        // Placed before the hand-over, so the owner receives an engine whose view is already in
        // the window and shown.
        engine->place(GTK_CONTAINER(parent));
        done(std::move(engine), {});
        return true;
    }

private:
    std::shared_ptr<ProfileContext> contextFor(const fs::path& profile, std::string& error) {
        std::error_code ec;
        // Different spellings of one folder, such as "a/../b" and "b", resolve to the same key and
        // so share a context. If resolving fails, the path as given is the key.
        const fs::path key = fs::weakly_canonical(profile, ec);
        auto& slot = contexts_[ec ? profile : key];
        // A profile folder deleted and made again starts empty: a context of
        // its own.
        if (slot && slot->folder == folderIdentity(profile)) return slot;
        auto made = makeContext(profile, setup_.get(), error);
        if (!made) return nullptr;
        // Contexts are never released: WebKit crashed when one went while its
        // network side still had messages for it (a cancelled download).
        // One per profile folder, and one more after each deletion.
        static auto* const kept = new std::vector<std::shared_ptr<ProfileContext>>;
        kept->push_back(made);
        slot = made;
        return made;
    }

    // Owned here for the factory's lifetime and lent as a plain pointer to makeContext and to each
    // engine's constructor.
    std::unique_ptr<WebKitEngineSetup> setup_;
    std::map<fs::path, std::shared_ptr<ProfileContext>> contexts_;
};

}  // namespace

// With a null setup the checks in makeContext and the engine's constructor skip the extra steps,
// leaving the defaults as they are.
std::unique_ptr<WebEngineFactory> makeWebKitEngineFactory(std::unique_ptr<WebKitEngineSetup> setup) {
    return std::make_unique<WebKitEngineFactory>(std::move(setup));
}

}  // namespace vesh::platform
