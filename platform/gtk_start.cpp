#include "platform/gtk_start.h"

#include <gtk/gtk.h>

#include <mutex>
#include <thread>

namespace vesh::platform {

namespace {

std::once_flag started;
bool running = false;
std::thread::id uiThread;

}  // namespace

bool startGtk() {
    std::call_once(started, [] {
        gdk_set_allowed_backends("x11");
        running = gtk_init_check(nullptr, nullptr);
        uiThread = std::this_thread::get_id();
    });
    return running && std::this_thread::get_id() == uiThread;
}

}  // namespace vesh::platform
