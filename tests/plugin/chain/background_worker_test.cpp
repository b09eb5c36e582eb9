#include "plugin/chain/background_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/chain/worker_wake.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/lock_counter.h"

namespace {

using OlvarenVesh::BackgroundWorker;
using OlvarenVesh::IBackgroundTask;
using OlvarenVesh::WorkerWake;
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
    // Makes the next pass stop inside run() and waits until it does.
    bool holdNextPass() {
        std::unique_lock<std::mutex> lock(mutex_);
        holdNext_ = true;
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

TEST(BackgroundWorker, PassesStartAboutFiveMsAfterThePreviousOneEnded) {
    BackgroundWorker worker;
    RecordingTask task;
    worker.kick();  // before any thread: cleared when the thread starts
    const auto added = Clock::now();
    worker.add(&task);
    ASSERT_TRUE(task.waitForPasses(8));
    worker.remove(&task);

    const auto passes = task.passes();
    EXPECT_GE(passes[0].start - added, kPeriod);
    std::vector<Clock::duration> gaps;
    for (size_t i = 1; i < passes.size(); ++i) {
        const auto gap = passes[i].start - passes[i - 1].end;
        EXPECT_GE(gap, kPeriod) << "pass " << i;
        gaps.push_back(gap);
    }
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], milliseconds(40)) << "median gap";
}

TEST(BackgroundWorker, KicksDuringAPassGiveExactlyOneMorePass) {
    for (int kicks : {1, 100}) {
        SCOPED_TRACE(kicks);
        // The immediate pass may be delayed by a preempted thread on a busy
        // machine; it must show in one of a few tries. The pass after it
        // must wait the full period every time.
        bool immediate = false;
        for (int attempt = 0; attempt < 5 && !immediate; ++attempt) {
            BackgroundWorker worker;
            RecordingTask task;
            worker.add(&task);
            ASSERT_TRUE(task.waitForPasses(1));
            ASSERT_TRUE(task.holdNextPass());
            const size_t held = task.passes().size();  // index of the held pass
            for (int k = 0; k < kicks; ++k) worker.kick();
            task.release();
            ASSERT_TRUE(task.waitForPasses(held + 3));
            worker.remove(&task);
            const auto passes = task.passes();
            const auto afterHeld = passes[held + 1].start - passes[held].end;
            const auto next = passes[held + 2].start - passes[held + 1].end;
            EXPECT_GE(next, kPeriod) << "a second kicked pass";
            immediate = afterHeld < milliseconds(4);
        }
        EXPECT_TRUE(immediate) << "the kicked pass did not follow at once";
    }
}

TEST(WorkerWake, StopWinsOverKick) {
    WorkerWake wake;
    wake.kick();
    wake.requestStop();
    const auto start = Clock::now();
    EXPECT_FALSE(wake.waitForPass());
    EXPECT_LT(Clock::now() - start, kPeriod);
}

TEST(WorkerWake, AKickTakesNoLockAndAllocatesNothing) {
    if (!vesh::test::countsLocks()) GTEST_SKIP() << "ThreadSanitizer owns the pthread functions in this build";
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
    WorkerWake wake;
    for (int k = 0; k < 3; ++k) wake.kick();
    auto start = Clock::now();
    EXPECT_TRUE(wake.waitForPass());
    EXPECT_LT(Clock::now() - start, kPeriod);
    start = Clock::now();
    EXPECT_TRUE(wake.waitForPass());
    EXPECT_GE(Clock::now() - start, kPeriod);

    wake.kick();
    wake.clear();
    start = Clock::now();
    EXPECT_TRUE(wake.waitForPass());
    EXPECT_GE(Clock::now() - start, kPeriod);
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
    BackgroundWorker worker;
    worker.add(&a);
    worker.add(&b);
    while (passes.load() < 3) std::this_thread::sleep_for(milliseconds(1));
    worker.remove(&a);
    worker.remove(&b);
    ASSERT_GE(log.size(), 6u);
    for (size_t i = 0; i + 1 < log.size(); i += 2) {
        EXPECT_EQ(log[i], 1);
        EXPECT_EQ(log[i + 1], 2);
    }
}

}  // namespace
