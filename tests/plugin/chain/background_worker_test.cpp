#include "plugin/chain/background_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/chain/worker_wake.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/lock_counter.h"
#include "tests/support/fake_pass_clock.h"

namespace {

using OlvarenVesh::BackgroundWorker;
using OlvarenVesh::IBackgroundTask;
using OlvarenVesh::WorkerWake;
using vesh::test::FakePassClock;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kPeriod = milliseconds(5);

std::atomic<int> gThreadsEnded{0};

// Counts the passes one worker thread has made; its destructor runs when
// that thread ends, so it also tells when a thread is gone.
struct ThreadMarker {
    int passes = 0;
    ~ThreadMarker() { gThreadsEnded.fetch_add(1); }
};
thread_local ThreadMarker tMarker;

// A task that records each pass and can hold one pass until released.
class RecordingTask : public IBackgroundTask {
public:
    struct Pass {
        Clock::time_point start;
        Clock::time_point end;
        int threadPass;  // passes this thread had made before
    };

    void run() override {
        Pass pass{Clock::now(), {}, tMarker.passes++};
        std::unique_lock<std::mutex> lock(mutex_);
        if (holdNext_) {
            holding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !holdNext_; });
            holding_ = false;
        }
        pass.end = Clock::now();
        passes_.push_back(pass);
        changed_.notify_all();
    }

    // Waits until count passes are recorded; false after a generous timeout.
    bool waitForPasses(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return passes_.size() >= count; });
    }
    // Makes the next pass stop inside run(); waitHolding() waits until it does.
    void holdNextPass() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdNext_ = true;
    }
    bool waitHolding() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdNext_ = false;
        changed_.notify_all();
    }
    std::vector<Pass> passes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return passes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdNext_ = false;
    bool holding_ = false;
    std::vector<Pass> passes_;
};

TEST(BackgroundWorker, PassesStartFiveMsAfterThePreviousOneEnded) {
    FakePassClock clock;
    BackgroundWorker worker(clock);
    RecordingTask task;
    worker.kick();  // before any thread: cleared when the thread starts
    worker.add(&task);
    for (std::size_t pass = 1; pass <= 8; ++pass) {
        ASSERT_TRUE(clock.waitForWait(pass));
        EXPECT_EQ(task.passes().size(), pass - 1) << "a pass before its period was over";
        clock.advance(kPeriod);
        ASSERT_TRUE(task.waitForPasses(pass));
    }
    worker.remove(&task);
    // Each wait, from the end of one pass to the next, is one period.
    for (const auto period : clock.periods()) EXPECT_EQ(period, kPeriod);
}

TEST(BackgroundWorker, KicksDuringAPassGiveExactlyOneMorePass) {
    for (int kicks : {1, 100}) {
        SCOPED_TRACE(kicks);
        // The clock never moves: every pass after the first comes from a kick.
        FakePassClock clock;
        BackgroundWorker worker(clock);
        RecordingTask task;
        worker.add(&task);
        ASSERT_TRUE(clock.waitForWait(1));
        task.holdNextPass();
        clock.advance(kPeriod);
        ASSERT_TRUE(task.waitHolding());
        for (int k = 0; k < kicks; ++k) worker.kick();
        task.release();
        ASSERT_TRUE(task.waitForPasses(2)) << "the kicked pass did not follow";
        // Parked in the wait after the kicked pass: no third pass is due.
        ASSERT_TRUE(clock.waitForWait(3));
        EXPECT_EQ(task.passes().size(), 2u) << "a second kicked pass";
        worker.remove(&task);
    }
}

// One waitForPass on a thread of its own; the fake clock decides when a
// period is over, so "at once" means "without the clock moving".
struct PassWait {
    explicit PassWait(WorkerWake& w)
        : wake(w), result(std::async(std::launch::async, [&w] { return w.waitForPass(); })) {}
    // A wait that failed to end would block the future's destructor.
    ~PassWait() {
        if (stillWaiting()) {
            wake.requestStop();
            result.wait();
            wake.clear();
        }
    }
    bool ended() { return result.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }
    bool stillWaiting() { return result.valid() && result.wait_for(milliseconds(0)) == std::future_status::timeout; }
    WorkerWake& wake;
    std::future<bool> result;
};

TEST(WorkerWake, StopWinsOverKick) {
    FakePassClock clock;
    WorkerWake wake(clock);
    wake.kick();
    wake.requestStop();
    PassWait wait(wake);
    ASSERT_TRUE(wait.ended());
    EXPECT_FALSE(wait.result.get());
}

TEST(WorkerWake, AKickTakesNoLockAndAllocatesNothing) {
    if (!vesh::test::countsLocks()) GTEST_SKIP() << "a sanitizer owns the pthread functions in this build";
    BackgroundWorker worker;
    RecordingTask task;
    worker.add(&task);
    ASSERT_TRUE(task.waitForPasses(1));
    vesh::test::LockCounter locks;
    const long allocations = vesh::test::countAllocations([&] {
        for (int k = 0; k < 10; ++k) worker.kick();
    });
    EXPECT_EQ(locks.count(), 0);
    EXPECT_EQ(allocations, 0);
    worker.remove(&task);
}

TEST(WorkerWake, AKickIsConsumedByOnePass) {
    FakePassClock clock;
    WorkerWake wake(clock);
    for (int k = 0; k < 3; ++k) wake.kick();
    {
        PassWait kicked(wake);
        ASSERT_TRUE(kicked.ended()) << "a kicked pass waited for the clock";
        EXPECT_TRUE(kicked.result.get());
    }
    // The kicks were consumed, and clear() drops one not yet taken: both
    // waits last a whole period.
    for (bool clearFirst : {false, true}) {
        SCOPED_TRACE(clearFirst);
        if (clearFirst) {
            wake.kick();
            wake.clear();
        }
        const std::size_t waits = clock.periods().size();
        PassWait timed(wake);
        ASSERT_TRUE(clock.waitForWait(waits + 1));
        EXPECT_EQ(clock.periods().back(), kPeriod);
        clock.advance(kPeriod - std::chrono::nanoseconds(1));
        EXPECT_TRUE(timed.stillWaiting());
        clock.advance(std::chrono::nanoseconds(1));
        ASSERT_TRUE(timed.ended());
        EXPECT_TRUE(timed.result.get());
    }
}

TEST(BackgroundWorker, AddingARegisteredTaskChangesNothing) {
    BackgroundWorker worker;
    RecordingTask task;
    worker.add(&task);
    ASSERT_TRUE(task.waitForPasses(2));
    worker.add(&task);
    const size_t before = task.passes().size();
    ASSERT_TRUE(task.waitForPasses(before + 3));
    const int ended = gThreadsEnded.load();
    worker.remove(&task);  // one remove empties the list
    EXPECT_EQ(gThreadsEnded.load(), ended + 1);

    const auto passes = task.passes();
    for (size_t i = 1; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].threadPass, passes[i - 1].threadPass + 1) << "thread restarted at pass " << i;
        EXPECT_GE(passes[i].start - passes[i - 1].end, kPeriod) << "run twice in one pass at " << i;
    }
}

TEST(BackgroundWorker, RemovingTheLastTaskJoinsAndALaterAddStartsAFreshThread) {
    BackgroundWorker worker;
    RecordingTask first;
    RecordingTask second;
    worker.add(&first);
    worker.add(&second);
    ASSERT_TRUE(first.waitForPasses(2));
    const int ended = gThreadsEnded.load();
    worker.remove(&first);
    EXPECT_EQ(gThreadsEnded.load(), ended) << "the thread stopped while a task was left";
    worker.remove(&second);
    EXPECT_EQ(gThreadsEnded.load(), ended + 1) << "remove returned before the thread ended";
    const size_t stopped = second.passes().size();

    const auto added = Clock::now();
    worker.add(&second);
    ASSERT_TRUE(second.waitForPasses(stopped + 1));
    worker.remove(&second);
    const auto pass = second.passes()[stopped];
    EXPECT_EQ(pass.threadPass, 0) << "not a fresh thread";
    EXPECT_GE(pass.start - added, kPeriod);
}

TEST(BackgroundWorker, RunsTasksInRegistrationOrder) {
    struct OrderTask : IBackgroundTask {
        OrderTask(std::vector<int>* l, int i, std::atomic<int>* p) : log(l), id(i), passes(p) {}
        std::vector<int>* log;
        int id;
        std::atomic<int>* passes;
        void run() override {
            log->push_back(id);
            if (id == 2) passes->fetch_add(1);
        }
    };
    std::vector<int> log;
    std::atomic<int> passes{0};
    OrderTask a(&log, 1, &passes);
    OrderTask b(&log, 2, &passes);
    FakePassClock clock;
    BackgroundWorker worker(clock);
    worker.add(&a);
    worker.add(&b);
    for (std::size_t pass = 1; pass <= 3; ++pass) {
        ASSERT_TRUE(clock.waitForWait(pass));
        clock.advance(kPeriod);
    }
    ASSERT_TRUE(clock.waitForWait(4));  // parked after the third pass
    worker.remove(&a);
    worker.remove(&b);
    ASSERT_GE(log.size(), 6u);
    for (size_t i = 0; i + 1 < log.size(); i += 2) {
        EXPECT_EQ(log[i], 1);
        EXPECT_EQ(log[i + 1], 2);
    }
}

}  // namespace
