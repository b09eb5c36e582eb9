#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesh::platform {

// Keeps the loaded module that holds `address` in memory while a background
// thread runs its code. POSIX has no call that drops a module reference and
// ends the calling thread at once, so the first take pins the module for the
// rest of the process (RTLD_NODELETE); from then on a release can never unload
// code that is still running. Takes and releases are counted all the same,
// so tests can check that they pair.
class ModuleRef {
public:
    // False with a message when the module cannot be told or pinned.
    static bool take(const void* address, std::string& message);
    static void release();
    // Takes minus releases so far.
    static std::int64_t held();
};

// Runs `body` on a new detached thread; false with a message when no thread
// could be had.
bool startDetachedThread(std::function<void()> body, std::string& message);

// The module reference and detached thread a background task is started
// with, as one interface so a component can be given other ones (tests
// make either step fail). systemModuleThreads() is ModuleRef and
// startDetachedThread.
class ModuleThreads {
public:
    virtual ~ModuleThreads() = default;
    virtual bool take(const void* address, std::string& message) = 0;
    virtual void release() = 0;
    virtual bool start(std::function<void()> body, std::string& message) = 0;
};

ModuleThreads& systemModuleThreads();

}  // namespace vesh::platform
