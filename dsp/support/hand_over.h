#pragma once

#include <atomic>

namespace vesh::dsp {

// Passes objects built on a worker to the audio thread and back again
// without a lock: two single-object slots. The worker fills `pending` only
// when it is empty and frees what `retired` holds; the audio thread takes
// from `pending` and fills `retired` only when it is empty, so it never
// frees memory itself. Each slot has one writer of a non-null value and one
// reader, which is why plain acquire/release suffices.
template <class T>
class HandOver {
public:
    HandOver() = default;
    ~HandOver() { clear(); }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // Worker: true while the audio thread has not taken the last object.
    bool pendingFull() const { return pending_.load(std::memory_order_acquire) != nullptr; }
    // Worker, with pending empty: ownership passes to the audio thread.
    void publish(T* object) { pending_.store(object, std::memory_order_release); }
    // Worker: frees what the audio thread gave back.
    void freeRetired() { delete retired_.exchange(nullptr, std::memory_order_acquire); }

    // Audio thread: the waiting object, left in place.
    T* peek() const { return pending_.load(std::memory_order_acquire); }
    // Audio thread: the waiting object, now the caller's; null when none.
    T* take() { return pending_.exchange(nullptr, std::memory_order_acquire); }
    bool retiredFull() const { return retired_.load(std::memory_order_acquire) != nullptr; }
    // Audio thread, with retired empty: gives an object back (null: nothing).
    void retire(T* object) {
        if (object) retired_.store(object, std::memory_order_release);
    }

    // While neither thread runs: frees both slots.
    void clear() {
        delete pending_.exchange(nullptr, std::memory_order_acquire);
        delete retired_.exchange(nullptr, std::memory_order_acquire);
    }

private:
    std::atomic<T*> pending_{nullptr};
    std::atomic<T*> retired_{nullptr};
};

}  // namespace vesh::dsp
