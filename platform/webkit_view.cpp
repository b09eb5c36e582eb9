/*
 * Shows a local web page inside an X11 window that belongs to another program, within that
 * program's process. create() starts GTK, then build() makes a content manager, a web view and a
 * popup window in that order and reparents the popup into the caller's window. Page requests reach
 * serveResource through one shared context, which finds the folder to read from data attached to
 * the requesting view. Script goes to the page through runScript, and text comes back through the
 * message handler to the sink. Callbacks arrive while GLib's default main context is iterated,
 * which is what pump() does.
 */
#include "platform/webkit_view.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/gtk_start.h"

namespace vesh::platform {

namespace fs = std::filesystem;

namespace {

// JavaScriptCore starts a heap scavenger thread as soon as it is loaded.
// Unloading the libraries with the plug-in module would pull the code from
// under that thread and crash the host, so they stay for the process's life.
[[maybe_unused]] const bool kEnginePinned = [] {
    // RTLD_NOLOAD finds a library only if it is already loaded, so no second engine is pulled in
    // here; RTLD_NODELETE then marks it to stay. No dlclose pairs with this, so the handle is
    // dropped.
    for (const char* library : {"libwebkit2gtk-4.1.so.0", "libjavascriptcoregtk-4.1.so.0"})
        dlopen(library, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
}();

constexpr const char* kRootKey = "vesh-resources-root";
// The same name stands in kPrelude and in the signal detail connected in build(); all three have
// to change together.
constexpr const char* kHandlerName = "vesh";
// Starts with the text of kScheme, under which the folder is registered, so the two must agree.
constexpr std::string_view kOrigin = "vesh-resource://app/";

// The page posts through this; the kit's own script comes after it.
constexpr const char* kPrelude =
    "window._rpcPost=function(t){window.webkit.messageHandlers.vesh.postMessage(String(t));};\n";

// Matching is exact and case-sensitive: "logo.svg" gives image/svg+xml, while "LOGO.SVG" or an
// unlisted extension gets the generic binary type.
const char* mimeOf(const fs::path& file) {
    struct Type {
        const char* extension;
        const char* mime;
    };
    static const Type types[] = {
        {".html", "text/html"},  {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"},    {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},   {".jpg", "image/jpeg"},      {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
    };
    const std::string ext = file.extension().string();
    for (const Type& t : types)
        if (ext == t.extension) return t.mime;
    return "application/octet-stream";
}

// The file a request path names, only when it lies inside root (after
// resolving "..", symbolic links included).
bool resolveInside(const fs::path& root, const char* requestPath, fs::path& file) {
    if (!requestPath) return false;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return false;
    // relative_path() drops the leading slash; joining "/index.html" as it stands would replace
    // base instead of extending it.
    const fs::path target = fs::weakly_canonical(base / fs::path(requestPath).relative_path(), ec);
    if (ec) return false;
    // Compares whole path components, not characters. With base /a/res, the target /a/resources/x
    // differs at the second name and is refused; a request for /../key resolves to /a/key and is
    // refused the same way.
    const auto [b, t] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    if (b != base.end()) return false;
    // weakly_canonical accepts paths that do not exist, so missing files are turned away here, as
    // are directories. The output is written only past this point.
    if (!fs::is_regular_file(target, ec)) return false;
    file = target;
    return true;
}

void failRequest(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serveResource(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // The context serves several views, so the folder cannot come from the callback's user data;
    // it is looked up on the view that asked. No view or no folder ends in "not found".
    const auto* root = view ? static_cast<const std::string*>(g_object_get_data(G_OBJECT(view), kRootKey)) : nullptr;
    fs::path file;
    if (!root || !resolveInside(*root, webkit_uri_scheme_request_get_path(request), file)) return failRequest(request);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves the stream failed without end-of-file and is answered
    // with the error; an empty file passes and is served as zero bytes.
    if (!in && !in.eof()) return failRequest(request);
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), mimeOf(file));
    // The bytes were copied out of the local string, and the request holds its own reference to
    // the stream, so both local references can go before the page has read anything.
    g_object_unref(stream);
    g_bytes_unref(data);
}

// One context for every view of the process: ephemeral, so the editor
// leaves no cookies, caches or storage behind.
WebKitWebContext* sharedContext() {
    // Built on first use and kept until the process ends, so the scheme is registered once however
    // many views are made.
    static WebKitWebContext* context = [] {
        WebKitWebContext* c = webkit_web_context_new_ephemeral();
        webkit_web_context_register_uri_scheme(c, WebKitView::kScheme, serveResource, nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(c);
        // A secure scheme is treated like https, which keeps APIs limited to secure contexts
        // available; the CORS entry below lets the page make CORS requests under the scheme.
        webkit_security_manager_register_uri_scheme_as_secure(security, WebKitView::kScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, WebKitView::kScheme);
        return c;
    }();
    return context;
}

bool insideOrigin(const char* uri) {
    return uri && std::string_view(uri).substr(0, kOrigin.size()) == kOrigin;
}

class GtkWebKitView : public WebKitView {
public:
    GtkWebKitView(MessageSink sink) : sink_(std::move(sink)) {}

    ~GtkWebKitView() override {
        // Handlers go first: destroying the widgets and the pump() below can still emit signals,
        // which would otherwise call into an object that is being torn down.
        if (content_) g_signal_handlers_disconnect_by_data(content_, this);
        if (view_) g_signal_handlers_disconnect_by_data(view_, this);
        // The host may have destroyed its window, and ours with it, first:
        // the X errors of that are expected and must not end the process.
        GdkDisplay* display = gdk_display_get_default();
        gdk_x11_display_error_trap_push(display);
        if (plug_) gtk_widget_destroy(plug_);
        if (content_) g_object_unref(content_);
        // X errors arrive asynchronously, so the sync brings them in while the trap is still
        // active; pump() then handles the events the destruction left, also under the trap.
        gdk_display_sync(display);
        pump();
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    // On false the caller drops the object, and the destructor releases whatever was made so far,
    // since members still null are skipped.
    bool build(unsigned long parent, int width, int height, const std::string& root, const std::string& script,
               std::string& error) {
        content_ = webkit_user_content_manager_new();
        // The prelude comes first so that the given script can already call window._rpcPost. Both
        // run in the top frame only, not in embedded frames.
        const std::string full = std::string(kPrelude) + script;
        WebKitUserScript* userScript =
            webkit_user_script_new(full.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, userScript);
        webkit_user_script_unref(userScript);
        // Connected before the handler is registered, so no message can arrive without a receiver.
        g_signal_connect(content_, "script-message-received::vesh", G_CALLBACK(&GtkWebKitView::onScriptMessage),
                         this);
        if (!webkit_user_content_manager_register_script_message_handler(content_, kHandlerName)) {
            error = "the page's message handler could not be registered";
            return false;
        }

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        // Inside a host's process GL contexts of our own are a risk; the page
        // needs no acceleration.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedContext(),
                                             "user-content-manager", content_, "settings", settings, nullptr));
        g_object_unref(settings);
        // The view owns this copy and deletes it with itself, so serveResource can read it for as
        // long as the view exists. It has to be set before the first load.
        g_object_set_data_full(G_OBJECT(view_), kRootKey, new std::string(root),
                               [](gpointer p) { delete static_cast<std::string*>(p); });
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebKitView::onDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&GtkWebKitView::onCreate), this);
        g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkWebKitView::onPermission), this);

        // An override-redirect window of GTK's own, then moved into the
        // host's window: GTK keeps managing its size and drawing.
        plug_ = gtk_window_new(GTK_WINDOW_POPUP);
        // A size of 0 x 400 becomes 1 x 400; GTK would read -1 as "not set".
        gtk_window_set_default_size(GTK_WINDOW(plug_), std::max(width, 1), std::max(height, 1));
        gtk_container_add(GTK_CONTAINER(plug_), GTK_WIDGET(view_));
        // Realizing creates the X window without showing it. Its id is needed for the reparenting
        // below, and showing it only afterwards keeps it from appearing as a separate window on
        // the desktop.
        gtk_widget_realize(plug_);
        GdkWindow* window = gtk_widget_get_window(plug_);
        if (!window) {
            error = "the web view's window could not be made";
            return false;
        }
        xid_ = gdk_x11_window_get_xid(window);
        Display* x = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
        // Name and class get the same text, so a search by either one, as in resizeChildWindow,
        // finds this window. Xlib declares the fields non-const but only reads them here.
        XClassHint hint{const_cast<char*>(kWindowClass), const_cast<char*>(kWindowClass)};
        XSetClassHint(x, xid_, &hint);
        XReparentWindow(x, xid_, static_cast<Window>(parent), 0, 0);
        XSync(x, False);
        gtk_widget_show_all(plug_);
        return true;
    }

    void load(const std::string& pagePath) override {
        std::string uri(kOrigin);
        uri += pagePath.empty() || pagePath[0] != '/' ? pagePath : pagePath.substr(1);
        webkit_web_view_load_uri(view_, uri.c_str());
    }

    void runScript(const std::string& script) override {
        // Runs asynchronously in the page's own script world. With no callback given, the result
        // and any script error are discarded.
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    void setZoom(double zoom) override { webkit_web_view_set_zoom_level(view_, zoom); }

    unsigned long window() const override { return xid_; }

    int connectionFd() const override {
        // This is GDK's default connection, so every view in the process returns the same
        // descriptor.
        return ConnectionNumber(gdk_x11_display_get_xdisplay(gdk_display_get_default()));
    }

    // Iterates the default main context, which all GTK users of the process share, so one call can
    // also serve other views. It ends at the first iteration with nothing to dispatch, or after
    // 256, leaving the rest for the next call.
    void pump() override {
        // Bounded, so a busy page cannot hold the host's loop.
        for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }

private:
    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        auto* me = static_cast<GtkWebKitView*>(self);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // The prelude converts everything to a string; a value of another type, posted by the page
        // directly to the handler, is dropped.
        if (!value || !jsc_value_is_string(value) || !me->sink_) return;
        gchar* text = jsc_value_to_string(value);
        const std::string message(text ? text : "");
        g_free(text);
        // Called synchronously from inside the main context iteration, after the GLib text has
        // been copied and freed.
        me->sink_(message);
    }

    // TRUE means the decision was made here, FALSE leaves it to WebKit's default. A link to an
    // https page is therefore ignored and the current page stays, while navigation under kOrigin
    // and response decisions go on as usual.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            if (!insideOrigin(webkit_uri_request_get_uri(request))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    // Returning null tells WebKit that no new view is provided, so window.open yields nothing.
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    // TRUE stops further handling, so the user is not asked.
    static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return TRUE;
    }

    MessageSink sink_;
    // An owned reference, released in the destructor after the widgets that use it.
    WebKitUserContentManager* content_ = nullptr;
    // Owned by plug_ once added to it, so destroying plug_ ends the view too.
    WebKitWebView* view_ = nullptr;
    GtkWidget* plug_ = nullptr;
    unsigned long xid_ = 0;
};

}  // namespace

// Writes the error text only when it returns null. The parent is checked before GTK is started, so
// a zero id has no side effects.
std::unique_ptr<WebKitView> WebKitView::create(unsigned long parentWindow, int width, int height,
                                               const std::string& resourcesRoot, const std::string& userScript,
                                               MessageSink onMessage, std::string& error) {
    if (!parentWindow) {
        error = "no parent window";
        return nullptr;
    }
    if (!startGtk()) {
        error = "no X display for the editor (or not on the UI thread)";
        return nullptr;
    }
    auto view = std::make_unique<GtkWebKitView>(std::move(onMessage));
    if (!view->build(parentWindow, width, height, resourcesRoot, userScript, error)) return nullptr;
    return view;
}

}  // namespace vesh::platform
