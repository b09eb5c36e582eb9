#pragma once

// Module threads a test steers: either step can be made to fail, and bodies
// can be kept (for a test on one thread) to run when the test wants the
// task to end, instead of starting threads. Everything
// else passes to the real module reference and thread start, so
// ModuleRef::held() still shows whether takes and releases pair.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/module_ref.h"

namespace vesh::test {

class ScriptedModuleThreads final : public vesh::platform::ModuleThreads {
public:
    std::atomic<bool> failTake{false};
    std::atomic<bool> failStart{false};
    std::atomic<bool> keepBodies{false};

    bool take(const void* address, std::string& message) override {
        if (failTake) {
            message = "module reference refused";
            return false;
        }
        return vesh::platform::systemModuleThreads().take(address, message);
    }
    void release() override { vesh::platform::systemModuleThreads().release(); }
    bool start(std::function<void()> body, std::string& message) override {
        if (failStart) {
            message = "no thread";
            return false;
        }
        if (!keepBodies) return vesh::platform::systemModuleThreads().start(std::move(body), message);
        kept.push_back(std::move(body));
        return true;
    }

    std::vector<std::function<void()>> kept;
};

}  // namespace vesh::test
