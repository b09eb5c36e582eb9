#pragma once

// Counts the mutex and read-write lock acquisitions (pthread_mutex_lock,
// _trylock, pthread_rwlock_rdlock, _wrlock: what std::mutex,
// std::shared_mutex and std::condition_variable's waits come down to) made
// by the calling thread while a LockCounter is alive. The pthread functions
// of the test programs are replaced in lock_counter.cpp; outside a counter
// they only forward to the C library.

namespace vesh::test {

class LockCounter {
public:
    LockCounter();
    ~LockCounter();
    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    // Acquisitions on this thread since construction.
    long count() const;

private:
    long start_;
};

// False in sanitizer builds, whose runtimes own the pthread functions.
bool countsLocks();

}  // namespace vesh::test
