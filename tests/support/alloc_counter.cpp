// Replacement allocation functions for every test program; see
// alloc_counter.h. Counting is per thread and off unless a counter is alive.

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "tests/support/alloc_counter.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESH_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESH_COUNT_MALLOC 0
#endif
#endif
#ifndef VESH_COUNT_MALLOC
#define VESH_COUNT_MALLOC 1
#endif

namespace {

// Constant-initialised, so safe to touch from the very first allocation.
thread_local int tActive = 0;
thread_local long tCount = 0;
thread_local std::size_t tLargest = 0;

inline void noteAllocation(std::size_t size) {
    if (tActive > 0) {
        ++tCount;
        if (size > tLargest) tLargest = size;
    }
}

}  // namespace

namespace vesh::test {

AllocationCounter::AllocationCounter() : start_(tCount), outerLargest_(tLargest) {
    tLargest = 0;
    ++tActive;
}
AllocationCounter::~AllocationCounter() {
    --tActive;
    if (outerLargest_ > tLargest) tLargest = outerLargest_;
}
long AllocationCounter::count() const { return tCount - start_; }
std::size_t AllocationCounter::largest() const { return tLargest; }
bool countsMalloc() { return VESH_COUNT_MALLOC != 0; }

}  // namespace vesh::test

#if VESH_COUNT_MALLOC
// The program's own malloc family takes precedence over the C library's for
// every caller (libstdc++, Eigen); each forwards to glibc's implementation.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) noexcept {
    noteAllocation(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    noteAllocation(size);
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    noteAllocation(size);
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace {

// operator new goes through malloc; it counts itself only where malloc does
// not.
void* allocate(std::size_t size) {
    if (!VESH_COUNT_MALLOC) noteAllocation(size);
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (!VESH_COUNT_MALLOC) noteAllocation(size);
    const std::size_t a = static_cast<std::size_t>(alignment) < sizeof(void*) ? sizeof(void*)
                                                                              : static_cast<std::size_t>(alignment);
    void* p = nullptr;
    if (posix_memalign(&p, a, size ? size : 1) != 0) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
