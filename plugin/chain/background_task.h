#pragma once

namespace OlvarenVesh {

// One stage's share of the background thread. A stage inherits this as its
// second base, registers with BackgroundWorker as the last step of its
// construction and unregisters as the first step of its destruction.
class IBackgroundTask {
public:
    virtual ~IBackgroundTask() = default;
    // One unit of work on the worker thread. Must not throw, must not call
    // BackgroundWorker::add or remove, and must not wait for the audio thread.
    virtual void run() = 0;
};

}  // namespace OlvarenVesh
