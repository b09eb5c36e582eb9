#include "plugin/chain/worker_wake.h"

namespace OlvarenVesh {

void WorkerWake::kick() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kicked_ = true;
    }
    wake_.notify_all();
}

void WorkerWake::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void WorkerWake::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    kicked_ = false;
}

bool WorkerWake::waitForPass() {
    std::unique_lock<std::mutex> lock(mutex_);
    clock_.waitFor(lock, wake_, kPeriod, [this] { return stop_ || kicked_; });
    if (stop_) return false;
    kicked_ = false;
    return true;
}

}  // namespace OlvarenVesh
