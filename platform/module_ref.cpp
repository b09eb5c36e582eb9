#include "platform/module_ref.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <exception>
#include <thread>

namespace vesh::platform {

namespace {

std::atomic<std::int64_t> gHeld{0};

// The link map of the loaded object holding `address`; null when none does.
link_map* moduleOf(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return nullptr;
    return map;
}

bool pinModule(const link_map* map, std::string& message) {
    // The main program is never unloaded; only a shared object needs pinning.
    if (!map->l_name || map->l_name[0] == '\0') return true;
    // NOLOAD finds the already loaded object; NODELETE keeps it for good. The
    // handle is never closed: the pin is meant to last.
    if (!dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
        const char* why = dlerror();
        message = std::string("the module could not be pinned: ") + (why ? why : "unknown error");
        return false;
    }
    return true;
}

}  // namespace

bool ModuleRef::take(const void* address, std::string& message) {
    const link_map* map = moduleOf(address);
    if (!map) {
        message = "the module could not be found";
        return false;
    }
    // Pinning again costs a look-up only; the object is already NODELETE.
    if (!pinModule(map, message)) return false;
    gHeld.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Release/acquire: whoever reads a count without a thread's reference also
// sees everything that thread did before it gave the reference back.
void ModuleRef::release() { gHeld.fetch_sub(1, std::memory_order_release); }

std::int64_t ModuleRef::held() { return gHeld.load(std::memory_order_acquire); }

bool startDetachedThread(std::function<void()> body, std::string& message) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
}

namespace {

class SystemModuleThreads final : public ModuleThreads {
public:
    bool take(const void* address, std::string& message) override { return ModuleRef::take(address, message); }
    void release() override { ModuleRef::release(); }
    bool start(std::function<void()> body, std::string& message) override {
        return startDetachedThread(std::move(body), message);
    }
};

}  // namespace

ModuleThreads& systemModuleThreads() {
    // Never destroyed: detached threads may still release through it at exit.
    static SystemModuleThreads* const threads = new SystemModuleThreads();
    return *threads;
}

}  // namespace vesh::platform
