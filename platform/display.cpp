#include "platform/display.h"

#include <atomic>

namespace vesh::platform {

namespace {

// No window system is asked yet: every answer is "unknown", which the size
// model reads as a 96 DPI display with an unknown work area.
const DisplayServices kUnknown = {
    [] { return Monitor(nullptr); },
    [](void*) { return Monitor(nullptr); },
    [](Monitor, int&, int&) { return false; },
    [](Monitor) { return 0.0; },
    [](void*) { return 0.0; },
    [] { return 0.0; },
    [](void*, const char*, int, int) { return false; },
};

std::atomic<const DisplayServices*> current{&kUnknown};

}  // namespace

const DisplayServices& displayServices() {
    return *current.load(std::memory_order_acquire);
}

void setDisplayServices(const DisplayServices* services) {
    current.store(services ? services : &kUnknown, std::memory_order_release);
}

}  // namespace vesh::platform
