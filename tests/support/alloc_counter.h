#pragma once

// Counts heap allocations made by the calling thread while an
// AllocationCounter is alive. The global allocation functions of the
// test programs are replaced in alloc_counter.cpp; outside a
// counter they only forward, so other tests are unaffected.

#include <cstddef>

namespace vesh::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations on this thread since construction.
    long count() const;
    // Bytes of the largest single allocation on this thread since
    // construction.
    std::size_t largest() const;

private:
    long start_;
    std::size_t outerLargest_;
};

// Whether plain malloc-family calls (Eigen's, for one) are counted as well as
// operator new. False in sanitizer builds, whose runtime owns malloc.
bool countsMalloc();

template <class F>
long countAllocations(F&& f) {
    AllocationCounter counter;
    f();
    return counter.count();
}

}  // namespace vesh::test
