#include "plugin/chain/background_worker.h"

#include <algorithm>

namespace OlvarenVesh {

BackgroundWorker& BackgroundWorker::instance() {
    static BackgroundWorker worker;
    return worker;
}

BackgroundWorker::~BackgroundWorker() {
    // Every stage unregisters in its destructor, so normally no thread runs
    // here. One left over by a leaked stage is stopped rather than left to
    // std::terminate.
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    if (thread_.joinable()) {
        wake_.requestStop();
        thread_.join();
    }
}

void BackgroundWorker::add(IBackgroundTask* task) {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    bool running = false;
    {
        std::lock_guard<std::mutex> list(listMutex_);
        if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.push_back(task);
        running = thread_.joinable();
    }
    if (running) return;
    wake_.clear();
    try {
        thread_ = std::thread([this] { threadMain(); });
    } catch (...) {
        // The registering stage's constructor fails with this error; a task
        // left in the list would be run after it is gone.
        std::lock_guard<std::mutex> list(listMutex_);
        tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
        throw;
    }
}

void BackgroundWorker::remove(IBackgroundTask* task) {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    bool empty = false;
    {
        std::lock_guard<std::mutex> list(listMutex_);
        tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
        empty = tasks_.empty();
    }
    if (empty && thread_.joinable()) {
        wake_.requestStop();
        thread_.join();
    }
}

void BackgroundWorker::kick() { wake_.kick(); }

void BackgroundWorker::threadMain() {
    while (wake_.waitForPass()) {
        std::lock_guard<std::mutex> list(listMutex_);
        for (IBackgroundTask* task : tasks_) task->run();
    }
}

}  // namespace OlvarenVesh
