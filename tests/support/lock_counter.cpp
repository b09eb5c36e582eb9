// Replacement pthread lock functions for every test program; see
// lock_counter.h. Each forwards to the C library's own entry point, bound by
// symbol version so that no lookup runs at the first call.

#include "tests/support/lock_counter.h"

#include <pthread.h>

// The sanitizer runtimes own the pthread functions: ThreadSanitizer's replace
// them, and AddressSanitizer's interceptor of __pthread_mutex_lock (the entry
// point forwarded to below) has no real function behind it on this C library,
// so the first lock of a GL library's initializer jumped to address 0.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VESH_COUNT_LOCKS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VESH_COUNT_LOCKS 0
#endif
#endif
#ifndef VESH_COUNT_LOCKS
#define VESH_COUNT_LOCKS 1
#endif

namespace {

// Constant-initialised, so safe from the first lock of the process.
thread_local int tActive = 0;
thread_local long tCount = 0;

inline void noteLock() {
    if (tActive > 0) ++tCount;
}

}  // namespace

namespace vesh::test {

LockCounter::LockCounter() : start_(tCount) { ++tActive; }
LockCounter::~LockCounter() { --tActive; }
long LockCounter::count() const { return tCount - start_; }
bool countsLocks() { return VESH_COUNT_LOCKS != 0; }

}  // namespace vesh::test

#if VESH_COUNT_LOCKS
extern "C" {
int veshRealMutexLock(pthread_mutex_t*);
int veshRealMutexTrylock(pthread_mutex_t*);
int veshRealRwlockRdlock(pthread_rwlock_t*);
int veshRealRwlockWrlock(pthread_rwlock_t*);
__asm__(".symver veshRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver veshRealMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver veshRealRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver veshRealRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

int pthread_mutex_lock(pthread_mutex_t* m) {
    noteLock();
    return veshRealMutexLock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    noteLock();
    return veshRealMutexTrylock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    noteLock();
    return veshRealRwlockRdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    noteLock();
    return veshRealRwlockWrlock(l);
}
}
#endif
