#include "platform/gtk_browser_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk_start.h"

// Last: Xlib's macros clash with GoogleTest's names.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xutil.h>

// Shows a real window; tests/platform/run_under_xvfb.sh runs it on a
// virtual display (CTest case platform_gtk_browser_frame).

namespace {

using namespace vesh::platform;

// Lets the main loop and the X server settle for about 0.1 s: for what has
// no event of its own to wait for (a resize that must not happen, cleanup).
void pump() {
    for (int i = 0; i < 50; ++i) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(2000);
    }
}

// Runs the main loop until done() holds; false after 10 s.
bool pumpUntil(const std::function<bool()>& done) {
    const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < until) {
        while (gtk_events_pending()) gtk_main_iteration();
        if (!done()) g_usleep(1000);
    }
    return done();
}

GtkWindow* frameWindow() {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next)
        if (std::string(gtk_widget_get_name(GTK_WIDGET(item->data))) == "vesh-t3k") found = GTK_WINDOW(item->data);
    g_list_free(all);
    return found;
}

void collectButtons(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    if (GTK_IS_BUTTON(widget)) out.push_back(widget);
    if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) collectButtons(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

std::string buttonLabel(GtkWidget* button) {
    if (const char* stored = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "vesh-label"))) return stored;
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    return label ? label : "";
}

FrameSpec toolbarSpec() {
    FrameSpec spec;
    spec.title = "TONE3000 - OlvarenVesh";
    spec.area = {0, 0, 1180, 860};
    spec.minWidth = 720;
    spec.minHeight = 420;
    spec.toolbarHeight = 44;
    spec.statusHeight = 26;
    spec.status = "ready";
    spec.buttons = {{101, "Back", "go-previous", "Back (Alt+Left)", false},
                    {102, "Forward", "go-next", "Forward (Alt+Right)", false},
                    {103, "Reload", "view-refresh", "Reload (F5)"},
                    {104, "Home", "go-home", "TONE3000 home page"},
                    {106, "Open in my browser", "", "tip"},
                    {107, "Import files\u2026", "", "tip"},
                    {108, "Sign out / clear data", "", "tip"}};
    return spec;
}

class GtkBrowserFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VESH_XVFB"))
            GTEST_SKIP() << "shows a real window: runs under xvfb-run in the CTest case platform_gtk_browser_frame";
        ASSERT_TRUE(startGtk()) << "no display";
    }
};

TEST_F(GtkBrowserFrame, ToolbarButtonsMinimumSizeAndClose) {
    auto factory = makeGtkBrowserFrameFactory();
    ASSERT_TRUE(factory->available());
    std::vector<int> clicks;
    int destroyed = 0, closes = 0;
    FrameEvents events;
    events.command = [&](int id) { clicks.push_back(id); };
    events.destroyed = [&] { ++destroyed; };
    BrowserFrame* frame = nullptr;
    events.closeRequested = [&] {
        ++closes;
        frame->destroy();
    };
    frame = factory->create(nullptr, toolbarSpec(), std::move(events)).release();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(pumpUntil([] { return frameWindow() != nullptr; }));
    GtkWindow* window = frameWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(window), "TONE3000 - OlvarenVesh");

    std::vector<GtkWidget*> buttons;
    collectButtons(GTK_WIDGET(window), buttons);
    ASSERT_EQ(buttons.size(), 7u);
    const char* labels[] = {"Back", "Forward", "Reload", "Home", "Open in my browser", "Import files\u2026",
                            "Sign out / clear data"};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(buttonLabel(buttons[i]), labels[i]);
        EXPECT_EQ(gtk_widget_get_sensitive(buttons[i]), i >= 2) << labels[i];
    }
    gtk_button_clicked(GTK_BUTTON(buttons[2]));
    EXPECT_EQ(clicks, std::vector<int>{103});

    gtk_window_resize(window, 300, 200);
    pump();
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    EXPECT_GE(w, 720);
    EXPECT_GE(h, 420);

    frame->setStatus("broken", true);
    EXPECT_TRUE(frame->onOwnThread());
    std::thread([&] {
        EXPECT_FALSE(frame->onOwnThread());
        frame->postClose();
    }).join();
    EXPECT_EQ(destroyed, 0);
    // The close arrives through the main loop.
    EXPECT_TRUE(pumpUntil([&] { return closes > 0 && destroyed > 0; }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(frameWindow(), nullptr);
}

TEST_F(GtkBrowserFrame, TransientForTheTopLevelThatHoldsTheEditor) {
    GtkWidget* host = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(host);
    Display* x = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(host));
    const Window top = gdk_x11_window_get_xid(gtk_widget_get_window(host));
    const Window editor = XCreateSimpleWindow(x, top, 0, 0, 100, 100, 0, 0, 0);
    XSync(x, False);

    auto factory = makeGtkBrowserFrameFactory();
    FrameEvents events;
    BrowserFrame* frame =
        factory->create(reinterpret_cast<void*>(static_cast<std::uintptr_t>(editor)), toolbarSpec(), std::move(events))
            .release();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(pumpUntil([] { return frameWindow() != nullptr; }));
    GtkWindow* window = frameWindow();
    ASSERT_NE(window, nullptr);
    Window owner = 0;
    XGetTransientForHint(x, gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))), &owner);
    EXPECT_EQ(owner, top);
    frame->destroy();
    XDestroyWindow(x, editor);
    gtk_widget_destroy(host);
    pump();
}

}  // namespace
