/*
 * Wraps one WebKit download as a shared object that turns the download's GObject signals into
 * calls on a set of hooks. The owner builds the item under a shared_ptr and then calls start(),
 * which connects the signals and makes the item hold itself. From there WebKit drives it: the
 * destination is decided first, then data arrives, and failure or completion both lead through
 * end(), which fires the ended hook at most once. The self-reference is dropped from an idle
 * callback after "finished", so the item and the origin it holds outlive WebKit's last signal.
 */
#include "platform/webkit_download.h"

#include <webkit2/webkit2.h>

namespace vesh::platform {

WebKitDownloadItem::WebKitDownloadItem(WebKitDownload* download, std::shared_ptr<void> origin, Hooks hooks)
    : download_(WEBKIT_DOWNLOAD(g_object_ref(download))), origin_(std::move(origin)), hooks_(std::move(hooks)) {}

// The handlers carry a raw pointer to this item, so they are disconnected while the download is
// still referenced. origin_ is released only after this body, once the item's reference on the
// download is gone.
WebKitDownloadItem::~WebKitDownloadItem() {
    g_signal_handlers_disconnect_by_data(download_, this);
    g_object_unref(download_);
}

void WebKitDownloadItem::start() {
    // The item now owns itself, so it survives its owner dropping it; onFinished breaks the cycle.
    // The item must already be held by a shared_ptr, or shared_from_this() throws.
    self_ = shared_from_this();
    g_signal_connect(download_, "decide-destination", G_CALLBACK(&WebKitDownloadItem::onDecideDestination), this);
    g_signal_connect(download_, "received-data", G_CALLBACK(&WebKitDownloadItem::onReceivedData), this);
    g_signal_connect(download_, "failed", G_CALLBACK(&WebKitDownloadItem::onFailed), this);
    g_signal_connect(download_, "finished", G_CALLBACK(&WebKitDownloadItem::onFinished), this);
}

void WebKitDownloadItem::detach() {
    // Clearing the hooks before cancelling means the end caused by this cancel is recorded in
    // ended_ but reported to nobody.
    hooks_ = {};
    if (!ended_) cancel();
}

std::string WebKitDownloadItem::address() const {
    WebKitURIRequest* request = webkit_download_get_request(download_);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

// Empty until a response exists, and also when the response has no HTTP headers or lacks this one.
std::string WebKitDownloadItem::contentDisposition() const {
    WebKitURIResponse* response = webkit_download_get_response(download_);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* value = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return value ? value : "";
}

std::int64_t WebKitDownloadItem::totalBytes() const {
    WebKitURIResponse* response = webkit_download_get_response(download_);
    return response ? static_cast<std::int64_t>(webkit_uri_response_get_content_length(response)) : 0;
}

std::int64_t WebKitDownloadItem::receivedBytes() const {
    return static_cast<std::int64_t>(webkit_download_get_received_data_length(download_));
}

// Meant to be called from within the decide hook: onDecideDestination reads destination_ right
// after the hook returns and refuses the download if it is still empty.
void WebKitDownloadItem::setDestination(const std::filesystem::path& file) {
    destination_ = file;
    // The rules chose a fresh staging file; a leftover of the same name
    // is no one's.
    webkit_download_set_allow_overwrite(download_, TRUE);
    webkit_download_set_destination(download_, file.c_str());
}

void WebKitDownloadItem::cancel() {
    // Once only: WebKit ends the download at the first cancel's answer and
    // crashes at any later one (its client has let the download go).
    if (ended_ || cancelling_) return;
    cancelling_ = true;
    webkit_download_cancel(download_);
}

// Asks the decide hook and accepts only when it returns true and has also set a destination. An
// item without the hook, such as one already detached, is refused the same way.
int WebKitDownloadItem::onDecideDestination(WebKitDownload*, const char* suggested, void* self) {
    auto* me = static_cast<WebKitDownloadItem*>(self);
    // Holds the item for the whole handler, since a hook may drop the other references to it. The
    // hook is copied for a like reason: detach() called from inside it would otherwise destroy the
    // function while it runs.
    const auto keep = me->shared_from_this();
    me->proposed_ = suggested ? suggested : "";
    me->decided_ = true;
    const auto decide = me->hooks_.decide;
    const bool taken = decide && decide(keep) && !me->destination_.empty();
    if (!taken) {
        // Returning with no destination holds the download before its first
        // byte; cancelling it from inside this signal upsets WebKit.
        me->refused_ = true;
        // The idle callback holds only a weak pointer, so a pending refusal does not prolong the
        // item's life, and it does nothing if the item has gone. The destroy notify frees the
        // heap-held weak pointer.
        g_idle_add_full(
            G_PRIORITY_DEFAULT, +[](gpointer p) -> gboolean {
                if (auto item = static_cast<std::weak_ptr<WebKitDownloadItem>*>(p)->lock()) item->cancel();
                return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<WebKitDownloadItem>(keep),
            +[](gpointer p) { delete static_cast<std::weak_ptr<WebKitDownloadItem>*>(p); });
    }
    return TRUE;  // decided here: the engine's own destination never applies
}

void WebKitDownloadItem::onReceivedData(WebKitDownload*, std::uint64_t, void* self) {
    auto* me = static_cast<WebKitDownloadItem*>(self);
    const auto keep = me->shared_from_this();
    const auto progress = me->hooks_.progress;
    if (progress && !me->refused_) progress(keep);
}

// Only WebKit's own cancelled-by-user code counts as UserCancelled, which covers cancel() and
// refusals. Any other error, or none at all, is Interrupted, with the error's code or 0 as the
// reason.
void WebKitDownloadItem::onFailed(WebKitDownload*, void* error, void* self) {
    auto* me = static_cast<WebKitDownloadItem*>(self);
    const auto keep = me->shared_from_this();
    me->failed_ = true;
    const auto* e = static_cast<const GError*>(error);
    const bool byUser = e && e->domain == WEBKIT_DOWNLOAD_ERROR && e->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
    me->end(byUser ? WebDownloadEnd::UserCancelled : WebDownloadEnd::Interrupted, e ? e->code : 0);
}

void WebKitDownloadItem::onFinished(WebKitDownload*, void* self) {
    auto* me = static_cast<WebKitDownloadItem*>(self);
    const auto keep = me->shared_from_this();
    // "finished" also follows "failed"; only a clean end completes.
    if (!me->failed_) me->end(WebDownloadEnd::Completed, 0);
    // Let go once WebKit has returned from this signal.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
        new std::shared_ptr<WebKitDownloadItem>(std::move(me->self_)),
        +[](gpointer p) { delete static_cast<std::shared_ptr<WebKitDownloadItem>*>(p); });
}

// ended_ is set before the hook runs, so a detach() or cancel() made from inside it does nothing.
// The hook is moved to a local and the rest are cleared first, which releases whatever they
// captured.
void WebKitDownloadItem::end(WebDownloadEnd how, int reason) {
    if (ended_) return;
    ended_ = true;
    const auto ended = std::move(hooks_.ended);
    hooks_ = {};
    if (ended) ended(shared_from_this(), how, reason);
}

}  // namespace vesh::platform
