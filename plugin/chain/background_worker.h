#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "plugin/chain/background_task.h"
#include "plugin/chain/pass_clock.h"
#include "plugin/chain/worker_wake.h"

namespace OlvarenVesh {

// The one background thread of the process. Every registered task's run() is
// called in registration order on each pass, so no two background jobs ever
// overlap. The thread exists only while at least one task is registered.
//
// Lock order: lifecycle mutex, then list mutex, then any lock of a task.
// Waking the thread (WorkerWake) takes no lock.
class BackgroundWorker {
public:
    // The process-wide worker, built on first use.
    static BackgroundWorker& instance();

    // Tests make private workers, on a clock of their own; stages use
    // instance().
    explicit BackgroundWorker(IPassClock& clock = steadyPassClock()) : wake_(clock) {}
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Registers a task (once) and makes sure the thread runs. Throws
    // std::system_error when the thread cannot start; the task is then not
    // registered.
    void add(IBackgroundTask* task);
    // Unregisters a task. On return the worker is not inside its run() and
    // never calls it again; removing the last task joins the thread.
    void remove(IBackgroundTask* task);
    // Asks for a pass at once. Takes no lock and never waits for a pass;
    // callable from any thread, including the audio thread.
    void kick();

    void threadMain();

private:
    std::mutex listMutex_;
    std::vector<IBackgroundTask*> tasks_;
    WorkerWake wake_;
    std::thread thread_;
    std::mutex lifecycleMutex_;
};

}  // namespace OlvarenVesh
