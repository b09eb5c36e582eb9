#include "plugin/chain/worker_wake.h"

namespace OlvarenVesh {

WorkerWake::WorkerWake(IPassClock& clock) : clock_(clock) { sem_init(&posted_, 0, 0); }

WorkerWake::~WorkerWake() { sem_destroy(&posted_); }

void WorkerWake::kick() {
    // A kick already pending needs no second post; the exchange keeps the
    // semaphore's count from growing under a burst of kicks.
    if (!kicked_.exchange(true, std::memory_order_acq_rel)) sem_post(&posted_);
}

void WorkerWake::requestStop() {
    stop_.store(true, std::memory_order_release);
    sem_post(&posted_);
}

void WorkerWake::drain() {
    while (sem_trywait(&posted_) == 0) {
    }
}

void WorkerWake::clear() {
    stop_.store(false, std::memory_order_relaxed);
    kicked_.store(false, std::memory_order_relaxed);
    drain();
}

bool WorkerWake::waitForPass() {
    for (;;) {
        if (stop_.load(std::memory_order_acquire)) return false;
        // A pending kick has posted, so this returns at once; every call
        // still meets the clock once, which is what tests count.
        const bool posted = clock_.waitPosted(posted_, kPeriod);
        if (stop_.load(std::memory_order_acquire)) return false;
        // Consumes the kick before the pass, so a kick made during the pass
        // asks for the next one.
        if (kicked_.exchange(false, std::memory_order_acq_rel)) {
            drain();
            return true;
        }
        // Not posted: the period ran out and a pass is due. A post without
        // a kick is the late post of a kick already consumed; wait again.
        if (!posted) return true;
    }
}

}  // namespace OlvarenVesh
