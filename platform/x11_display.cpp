/*
 * Answers questions about monitors, work areas and DPI through GDK, and resizes a child window of
 * a given class. The functions are reached through one constant table, kX11, and keep no state of
 * their own; each looks up the default display again and reports failure as null, false or 0.0
 * when it is not an X11 one. Calls that touch windows of another program run inside a GDK error
 * trap, because such a window can vanish at any moment and an untrapped X error would end the
 * process.
 */
#include "platform/x11_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstring>

namespace vesh::platform {

namespace {

// A default display of another backend, such as Wayland, counts as none, since the X11 calls below
// would not work on it.
GdkDisplay* display() {
    GdkDisplay* d = gdk_display_get_default();
    return d && GDK_IS_X11_DISPLAY(d) ? d : nullptr;
}

Display* xDisplay() {
    GdkDisplay* d = display();
    return d ? gdk_x11_display_get_xdisplay(d) : nullptr;
}

// Falls back from the given monitor to the primary one, then to the first; null remains only when
// the display has no monitors.
GdkMonitor* primaryOr(GdkDisplay* d, GdkMonitor* monitor) {
    if (monitor) return monitor;
    GdkMonitor* primary = gdk_display_get_primary_monitor(d);
    return primary ? primary : gdk_display_get_monitor(d, 0);
}

Monitor cursorMonitor() {
    GdkDisplay* d = display();
    if (!d) return nullptr;
    GdkMonitor* monitor = nullptr;
    if (GdkSeat* seat = gdk_display_get_default_seat(d)) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            int x = 0;
            int y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            monitor = gdk_display_get_monitor_at_point(d, x, y);
        }
    }
    return primaryOr(d, monitor);
}

Monitor monitorOfWindow(void* window) {
    Display* x = xDisplay();
    // The pointer carries an X window id as a number and is never dereferenced.
    const auto id = static_cast<Window>(reinterpret_cast<std::uintptr_t>(window));
    if (!x || !id) return nullptr;
    // The window's centre in root coordinates names its monitor.
    Window root = 0;
    Window child = 0;
    int wx = 0;
    int wy = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    GdkDisplay* d = display();
    int rx = 0;
    int ry = 0;
    gdk_x11_display_error_trap_push(d);  // the window may be gone
    // Geometry is relative to the window's parent, so the centre is translated to root
    // coordinates: a window of 800 x 600 asks for its point (400, 300). Both calls wait for a
    // reply, so their errors arrive before the trap is popped.
    const bool placed = XGetGeometry(x, id, &root, &wx, &wy, &width, &height, &border, &depth) &&
                        XTranslateCoordinates(x, id, root, static_cast<int>(width / 2),
                                              static_cast<int>(height / 2), &rx, &ry, &child);
    gdk_x11_display_error_trap_pop_ignored(d);
    if (!placed) return nullptr;
    return primaryOr(d, gdk_display_get_monitor_at_point(d, rx, ry));
}

// The outputs are written only on success; an empty area counts as failure.
bool workArea(Monitor monitor, int& width, int& height) {
    if (!monitor || !display()) return false;
    GdkRectangle area{};
    gdk_monitor_get_workarea(GDK_MONITOR(const_cast<void*>(monitor)), &area);
    if (area.width <= 0 || area.height <= 0) return false;
    width = area.width;
    height = area.height;
    return true;
}

double monitorDpi(Monitor monitor) {
    if (!monitor || !display()) return 0.0;
    return 96.0 * gdk_monitor_get_scale_factor(GDK_MONITOR(const_cast<void*>(monitor)));
}

double windowDpi(void* window) {
    return monitorDpi(monitorOfWindow(window));
}

double systemDpi() {
    GdkDisplay* d = display();
    return d ? monitorDpi(primaryOr(d, nullptr)) : 0.0;
}

bool hasClass(Display* x, Window w, const char* className) {
    XClassHint hint{};
    if (!XGetClassHint(x, w, &hint)) return false;
    const bool match = (hint.res_class && std::strcmp(hint.res_class, className) == 0) ||
                       (hint.res_name && std::strcmp(hint.res_name, className) == 0);
    // Xlib allocated both strings, so they are freed only after the comparison.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// Resizes the first direct child whose class or name matches and leaves any further match alone.
// Returns true once a match was found and the resize was requested.
bool resizeChildWindow(void* parent, const char* className, int width, int height) {
    Display* x = xDisplay();
    const auto id = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
    if (!x || !id || !className || width <= 0 || height <= 0) return false;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // The parent is the host's; it may be gone already.
    GdkDisplay* d = display();
    gdk_x11_display_error_trap_push(d);
    if (!XQueryTree(x, id, &root, &up, &children, &count)) {
        gdk_x11_display_error_trap_pop_ignored(d);
        return false;
    }
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (!hasClass(x, children[i], className)) continue;
        found = true;
        // A window of this process goes through GTK, which would otherwise
        // keep its old allocation; a size change only: no move, raise or focus.
        GdkWindow* own = gdk_x11_window_lookup_for_display(d, children[i]);
        gpointer widget = nullptr;
        // GTK stores the owning widget as the GDK window's user data; anything that is not a
        // toplevel GTK window takes the plain X resize instead.
        if (own) gdk_window_get_user_data(own, &widget);
        if (widget && GTK_IS_WINDOW(widget))
            gtk_window_resize(GTK_WINDOW(widget), width, height);
        else
            XResizeWindow(x, children[i], static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    if (children) XFree(children);
    // The resize request is only buffered and has no reply, so the sync makes its errors arrive
    // while the trap still catches them.
    gdk_display_sync(d);
    gdk_x11_display_error_trap_pop_ignored(d);
    return found;
}

// Filled by position, so the order must follow the members of DisplayServices.
const DisplayServices kX11 = {cursorMonitor, monitorOfWindow, workArea,         monitorDpi,
                              windowDpi,     systemDpi,       resizeChildWindow};

}  // namespace

const DisplayServices& x11DisplayServices() {
    return kX11;
}

}  // namespace vesh::platform
