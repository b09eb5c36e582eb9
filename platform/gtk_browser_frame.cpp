#include "platform/gtk_browser_frame.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <thread>

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include "platform/gtk_start.h"

namespace vesh::platform {

namespace {

std::string hex(unsigned rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffffu);
    return text;
}

std::string frameCss(const FrameColours& c) {
    return "#vesh-t3k { background-color: " + hex(c.background) + "; }\n"
           "#vesh-t3k-engine { background-color: " + hex(c.engineArea) + "; }\n"
           "#vesh-t3k-toolbar { border-bottom: 1px solid " + hex(c.separator) + "; }\n"
           "#vesh-t3k-status { border-top: 1px solid " + hex(c.separator) + "; color: " + hex(c.statusNormal) +
           "; font-size: 9pt; }\n"
           "#vesh-t3k-status.error { color: " + hex(c.statusError) + "; }\n"
           "#vesh-t3k-address { background-color: " + hex(c.address) + "; color: " + hex(c.text) +
           "; border: none; border-radius: 10px; font-size: 9pt; }\n"
           "#vesh-t3k button { background-image: none; background-color: " + hex(c.face) + "; color: " +
           hex(c.text) + "; border: none; border-radius: 8px; font-size: 9pt; }\n"
           "#vesh-t3k button:active { background-color: " + hex(c.facePressed) + "; }\n"
           "#vesh-t3k button:disabled, #vesh-t3k button:disabled label { color: " + hex(c.statusNormal) + "; }\n";
}

// The host hands over the X window the editor sits in; the window manager
// wants the top-level window that holds it as the transient owner.
Window topLevelOf(Display* x, Window w) {
    for (int depth = 0; w && depth < 64; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || !parent) return w;
        w = parent;
    }
    return w;
}

GdkMonitor* monitorFor(void* ownerWindow) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    if (ownerWindow && GDK_IS_X11_DISPLAY(display)) {
        GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(
            display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(ownerWindow)));
        if (foreign) {
            GdkMonitor* m = gdk_display_get_monitor_at_window(display, foreign);
            g_object_unref(foreign);
            if (m) return m;
        }
    }
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y)) return m;
    }
    return gdk_display_get_primary_monitor(display);
}

class GtkBrowserFrame final : public BrowserFrame {
public:
    GtkBrowserFrame(void* ownerWindow, const FrameSpec& spec, FrameEvents events)
        : events_(std::move(events)), uiThread_(std::this_thread::get_id()) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_set_name(window_, "vesh-t3k");
        gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), spec.area.width, spec.area.height);
        gtk_window_move(GTK_WINDOW(window_), spec.area.left, spec.area.top);
        GdkGeometry hints{};
        hints.min_width = spec.minWidth;
        hints.min_height = spec.minHeight;
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);

        GtkCssProvider* css = gtk_css_provider_new();
        const std::string text = frameCss(spec.colours);
        gtk_css_provider_load_from_data(css, text.c_str(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);

        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_widget_set_name(toolbar, "vesh-t3k-toolbar");
        gtk_widget_set_size_request(toolbar, -1, spec.toolbarHeight);
        gtk_container_set_border_width(GTK_CONTAINER(toolbar), 6);
        int index = 0;
        for (const auto& b : spec.buttons) {
            GtkWidget* button = b.icon.empty() ? gtk_button_new_with_label(b.label.c_str())
                                               : gtk_button_new_from_icon_name(b.icon.c_str(), GTK_ICON_SIZE_BUTTON);
            if (!b.icon.empty()) {
                AtkObject* a = gtk_widget_get_accessible(button);
                if (a) atk_object_set_name(a, b.label.c_str());
                g_object_set_data_full(G_OBJECT(button), "vesh-label", g_strdup(b.label.c_str()), g_free);
            }
            gtk_widget_set_tooltip_text(button, b.tooltip.c_str());
            gtk_widget_set_sensitive(button, b.enabled);
            g_object_set_data(G_OBJECT(button), "vesh-id", GINT_TO_POINTER(b.id));
            g_signal_connect(button, "clicked", G_CALLBACK(&GtkBrowserFrame::onClicked), this);
            buttons_[b.id] = button;
            gtk_box_pack_start(GTK_BOX(toolbar), button, FALSE, FALSE, 0);
            if (++index == 4) {
                address_ = gtk_entry_new();
                gtk_widget_set_name(address_, "vesh-t3k-address");
                gtk_editable_set_editable(GTK_EDITABLE(address_), FALSE);
                gtk_widget_set_can_focus(address_, TRUE);
                gtk_box_pack_start(GTK_BOX(toolbar), address_, TRUE, TRUE, 6);
            }
        }
        engine_ = gtk_event_box_new();
        gtk_widget_set_name(engine_, "vesh-t3k-engine");
        status_ = gtk_label_new(spec.status.c_str());
        gtk_widget_set_name(status_, "vesh-t3k-status");
        gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);
        gtk_label_set_xalign(GTK_LABEL(status_), 0.0f);
        gtk_widget_set_size_request(status_, -1, spec.statusHeight);
        setStatus(spec.status, spec.statusIsError);

        gtk_box_pack_start(GTK_BOX(column), toolbar, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), engine_, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(column), status_, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window_), column);

        g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkBrowserFrame::onDelete), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkBrowserFrame::onDestroy), this);
        timer_ = g_timeout_add(400, &GtkBrowserFrame::onTimer, this);

        gtk_widget_realize(window_);
        if (ownerWindow) {
            GdkDisplay* display = gtk_widget_get_display(window_);
            if (GDK_IS_X11_DISPLAY(display)) {
                Display* x = gdk_x11_display_get_xdisplay(display);
                gdk_x11_display_error_trap_push(display);
                const Window top = topLevelOf(x, static_cast<Window>(reinterpret_cast<std::uintptr_t>(ownerWindow)));
                gdk_x11_display_error_trap_pop_ignored(display);
                // Null when the window does not exist; the frame then has no owner.
                GdkWindow* owner = top ? gdk_x11_window_foreign_new_for_display(display, top) : nullptr;
                if (owner) {
                    gdk_window_set_transient_for(gtk_widget_get_window(window_), owner);
                    g_object_unref(owner);
                }
            }
        }
        gtk_widget_show_all(window_);
    }

    void setTitle(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(window_), title.c_str()); }
    void setAddress(const std::string& address) override { gtk_entry_set_text(GTK_ENTRY(address_), address.c_str()); }
    void setStatus(const std::string& text, bool isError) override {
        gtk_label_set_text(GTK_LABEL(status_), text.c_str());
        GtkStyleContext* style = gtk_widget_get_style_context(status_);
        if (isError)
            gtk_style_context_add_class(style, "error");
        else
            gtk_style_context_remove_class(style, "error");
    }
    void setButtonEnabled(int id, bool enabled) override {
        auto it = buttons_.find(id);
        if (it != buttons_.end()) gtk_widget_set_sensitive(it->second, enabled);
    }
    void bringToFront() override {
        gtk_window_deiconify(GTK_WINDOW(window_));
        gtk_window_present(GTK_WINDOW(window_));
    }
    bool isMinimised() const override {
        GdkWindow* w = gtk_widget_get_window(window_);
        return w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED);
    }
    void destroy() override {
        if (!destroying_) gtk_widget_destroy(window_);
    }
    void postClose() override {
        // Holds the window object until the main loop runs the close; the
        // object may be destroyed meanwhile, which the flag tells.
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkBrowserFrame::onPostedClose, g_object_ref(window_), g_object_unref);
    }
    bool onOwnThread() const override { return std::this_thread::get_id() == uiThread_; }
    bool confirm(const std::string& text, const std::string& caption) override {
        GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                   GTK_BUTTONS_OK_CANCEL, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
        ++questions_;
        const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
        --questions_;
        gtk_widget_destroy(dialog);
        if (destroying_) {
            if (questions_ == 0) delete this;
            return false;
        }
        return answer == GTK_RESPONSE_OK;
    }
    void* engineParent() override { return engine_; }

private:
    static void onClicked(GtkWidget* button, gpointer self) {
        // A copy: the command may end the window, and this frame with it.
        const auto command = static_cast<GtkBrowserFrame*>(self)->events_.command;
        if (command) command(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vesh-id")));
    }
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self) {
        auto* f = static_cast<GtkBrowserFrame*>(self);
        const auto closeRequested = f->events_.closeRequested;  // a copy: it ends this frame
        if (closeRequested)
            closeRequested();
        else
            gtk_widget_destroy(f->window_);
        return TRUE;
    }
    static void onDestroy(GtkWidget* window, gpointer self) {
        auto* f = static_cast<GtkBrowserFrame*>(self);
        f->destroying_ = true;
        g_object_set_data(G_OBJECT(window), "vesh-gone", GINT_TO_POINTER(1));
        g_source_remove(f->timer_);
        auto destroyed = std::move(f->events_.destroyed);
        f->events_ = {};
        if (destroyed) destroyed();
        if (f->questions_ == 0) delete f;  // else when the question returns
    }
    static gboolean onTimer(gpointer self) {
        auto* f = static_cast<GtkBrowserFrame*>(self);
        if (f->events_.timer) f->events_.timer();
        return G_SOURCE_CONTINUE;
    }
    static gboolean onPostedClose(gpointer window) {
        if (!g_object_get_data(G_OBJECT(window), "vesh-gone"))
            onDelete(GTK_WIDGET(window), nullptr, g_object_get_data(G_OBJECT(window), "vesh-frame"));
        return G_SOURCE_REMOVE;
    }

public:
    void bind() { g_object_set_data(G_OBJECT(window_), "vesh-frame", this); }

private:
    FrameEvents events_;
    std::thread::id uiThread_;
    GtkWidget* window_ = nullptr;
    GtkWidget* address_ = nullptr;
    GtkWidget* engine_ = nullptr;
    GtkWidget* status_ = nullptr;
    std::map<int, GtkWidget*> buttons_;
    guint timer_ = 0;
    int questions_ = 0;
    bool destroying_ = false;
};

class GtkBrowserFrameFactory final : public BrowserFrameFactory {
public:
    bool available() override { return startGtk(); }
    FrameArea workArea(void* ownerWindow) override {
        FrameArea area;
        if (!startGtk()) return area;
        if (GdkMonitor* m = monitorFor(ownerWindow)) {
            GdkRectangle r{};
            gdk_monitor_get_workarea(m, &r);
            area = {r.x, r.y, r.width, r.height};
        }
        return area;
    }
    // GTK lays out in application pixels and scales them to the monitor
    // itself, as it does the work area; scaling the sizes again would
    // double them.
    unsigned dpi(void*) override { return 96; }
    std::unique_ptr<BrowserFrame> create(void* ownerWindow, const FrameSpec& spec, FrameEvents events) override {
        if (!startGtk()) return nullptr;
        auto frame = std::make_unique<GtkBrowserFrame>(ownerWindow, spec, std::move(events));
        frame->bind();
        return frame;
    }
};

}  // namespace

std::unique_ptr<BrowserFrameFactory> makeGtkBrowserFrameFactory() { return std::make_unique<GtkBrowserFrameFactory>(); }

}  // namespace vesh::platform
