/*
 * Checks a two-way exchange of heap objects between two threads: one side publishes an object and
 * frees retired ones, the other takes it and retires what it no longer uses. Each direction has
 * one slot, so a side looks at pendingFull() or retiredFull() before filling it. A live count of
 * objects shows leaks and double frees.
 */
#include "dsp/support/hand_over.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

using vesh::dsp::HandOver;

// Atomic because objects are created and freed on the worker thread while the main thread also
// deletes some.
std::atomic<int> live{0};

struct Counted {
    explicit Counted(int v) : value(v) { live.fetch_add(1); }
    ~Counted() { live.fetch_sub(1); }
    int value;
    int payload[16] = {};
};

TEST(HandOver, PassesOwnershipBothWaysAndFreesWhatItHolds) {
    {
        HandOver<Counted> h;
        EXPECT_EQ(h.take(), nullptr);
        h.retire(nullptr);
        EXPECT_FALSE(h.retiredFull()) << "nothing given back";

        h.publish(new Counted(1));
        EXPECT_TRUE(h.pendingFull());
        ASSERT_NE(h.peek(), nullptr);
        EXPECT_TRUE(h.pendingFull()) << "peek leaves it waiting";
        Counted* taken = h.take();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->value, 1);
        EXPECT_FALSE(h.pendingFull());

        h.retire(taken);
        EXPECT_TRUE(h.retiredFull());
        h.freeRetired();
        EXPECT_FALSE(h.retiredFull());
        EXPECT_EQ(live.load(), 0);

        h.publish(new Counted(2));
        h.retire(new Counted(3));
        h.clear();
        EXPECT_EQ(live.load(), 0);
        EXPECT_FALSE(h.pendingFull());
        EXPECT_FALSE(h.retiredFull());

        // Both slots are left full on purpose when the scope ends.
        h.publish(new Counted(4));
        h.retire(new Counted(5));
    }
    EXPECT_EQ(live.load(), 0) << "the destructor frees both slots";
}

// The worker writes each object before publishing it; the audio thread
// must see every object whole, in order, and every one must be freed once.
TEST(HandOver, ObjectsCrossThreadsWholeAndInOrder) {
    constexpr int kObjects = 20000;
    HandOver<Counted> h;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int next = 0; !done.load();) {
            h.freeRetired();
            if (next == kObjects || h.pendingFull()) continue;
            auto* c = new Counted(next);
            // The payload is filled after construction, so an object seen before its writes are
            // complete would show stale zeros.
            for (int& p : c->payload) p = next;
            h.publish(c);
            ++next;
        }
    });
    Counted* playing = nullptr;
    int expected = 0;
    bool whole = true;
    while (expected < kObjects) {
        // The retired slot must be empty before a new object is taken, because the one playing is
        // then put into it.
        if (h.retiredFull()) continue;
        Counted* fresh = h.take();
        if (!fresh) continue;
        whole = whole && fresh->value == expected;
        for (int p : fresh->payload) whole = whole && p == expected;
        // On the first round playing is still null and nothing is given back.
        h.retire(playing);
        playing = fresh;
        ++expected;
    }
    done.store(true);
    worker.join();
    EXPECT_TRUE(whole);
    // The last object taken was never retired and belongs to this thread; clear() then frees
    // whatever the worker left in the slots.
    delete playing;
    h.clear();
    EXPECT_EQ(live.load(), 0);
}

}  // namespace
