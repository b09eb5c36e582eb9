/*
 * Follows captures through NamChain's slots: loadSlot records a request, prepare() or a worker
 * pass builds the model, and after prepare() a processed block takes it over. The tests watch the
 * slot state and isReady(), which stays false while a request or an untaken model is outstanding.
 * Where the order of steps matters, WorkerPause holds the shared worker and the test calls run()
 * itself. Files, a named pipe and deleted captures set up the slow, failing and repeated loads.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bridge/bridge_delay.h"
#include "plugin/chain/nam_chain_impl.h"
#include "tests/plugin/chain/chain_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace chain_test;
using OlvarenVesh::NamChain;
using vesh::test::TempDir;

constexpr int kEmpty = OlvarenVesh::kSlotEmpty;
constexpr int kLoading = OlvarenVesh::kSlotLoading;
constexpr int kReady = OlvarenVesh::kSlotReady;
constexpr int kError = OlvarenVesh::kSlotError;

int state(const NamChain& chain, int slot) { return chain.slotStatus(slot).state; }

// One silent block: hands pending models of slots outside the order over.
void takeModels(NamChain& chain) {
    std::vector<float> block(64, 0.0f);
    chain.process(block.data(), 64);
}

TEST(NamChainLoading, SamePathTwiceMakesNoNewGeneration) {
    TempDir dir;
    const auto file = dir.write("a.nam", linearCapture({1.0f})).string();
    NamChain chain;
    // Before prepare() the request is only recorded. prepare() then builds and installs the model
    // itself, so the slot is ready without a processed block.
    chain.loadSlot(0, file, 48000, false);
    EXPECT_EQ(state(chain, 0), kLoading);
    chain.prepare(48000, 64);
    EXPECT_EQ(state(chain, 0), kReady);
    ASSERT_TRUE(chain.isReady());
    chain.loadSlot(0, file, 48000, false);
    EXPECT_EQ(state(chain, 0), kReady) << "a second request for the same file started a load";
    EXPECT_TRUE(chain.isReady());
}

TEST(NamChainLoading, FirstEmptyPathOnAFreshSlotIsARequest) {
    NamChain chain;
    ASSERT_TRUE(chain.isReady());
    // The slot already shows as empty, so its state cannot reveal the request; only isReady()
    // turning false does, until prepare() settles it.
    chain.loadSlot(2, "", 0, false);
    EXPECT_EQ(state(chain, 2), kEmpty);
    EXPECT_FALSE(chain.isReady()) << "the request was not counted";
    chain.prepare(48000, 64);
    EXPECT_TRUE(chain.isReady());
    EXPECT_EQ(state(chain, 2), kEmpty);
}

TEST(NamChainLoading, SlotsOutsideTheChainAreIgnored) {
    TempDir dir;
    const auto file = dir.write("a.nam", linearCapture({1.0f})).string();
    NamChain chain;
    // 8 is one past the last slot and -1 is below the first. An accepted request would make
    // isReady() false, which is how the check after the loop finds one that went to another slot.
    for (int slot : {8, -1}) {
        chain.loadSlot(slot, file, 48000, false);
        chain.setSlotSettings(slot, {});
        EXPECT_EQ(chain.slotPath(slot), "");
    }
    EXPECT_TRUE(chain.isReady()) << "some slot took the request";
    const auto status = chain.slotStatus(8);
    EXPECT_EQ(status.state, 0);
    EXPECT_FALSE(status.inOrder);
    EXPECT_FALSE(status.audible);
    EXPECT_EQ(status.cpu, 0.0f);
    EXPECT_EQ(status.latency, 0);
}

TEST(NamChainLoading, AFileThatWasMissingLoadsOnceItExists) {
    TempDir dir;
    const auto file = (dir / "late.nam").string();
    NamChain chain;
    chain.prepare(48000, 64);
    chain.loadSlot(0, file, 48000, false);
    ASSERT_TRUE(waitProcessing(chain, [&] { return state(chain, 0) == kError; }));
    dir.write("late.nam", linearCapture({1.0f}));
    // Asking again for the same path counts as a new request here because the last attempt failed;
    // for a slot that is ready the same call changes nothing.
    chain.loadSlot(0, file, 48000, false);
    // The worker may finish the small file before the state is read.
    EXPECT_NE(state(chain, 0), kError);
    EXPECT_TRUE(waitProcessing(chain, [&] { return state(chain, 0) == kReady; }));
}

TEST(NamChainLoading, NothingIsBuiltBeforePrepare) {
    TempDir dir;
    const auto file = dir.write("a.nam", linearCapture({1.0f})).string();
    NamChain chain;
    WorkerPause pause;
    chain.loadSlot(0, file, 48000, false);
    chain.loadSlot(1, "", 0, false);
    // However many passes run, both requests stay open, the empty path in slot 1 as well as the
    // file in slot 0, until prepare() settles them.
    for (int pass = 0; pass < 3; ++pass) chain.run();  // worker passes
    EXPECT_EQ(state(chain, 0), kLoading);
    EXPECT_FALSE(chain.isReady());
    chain.prepare(48000, 64);  // builds on the calling thread
    EXPECT_EQ(state(chain, 0), kReady);
    EXPECT_TRUE(chain.isReady());
}

TEST(NamChainLoading, OneLoadPerPassInRotationSkippingUntakenModels) {
    TempDir dir;
    const auto a = dir.write("a.nam", linearCapture({1.0f})).string();
    const auto b = dir.write("b.nam", linearCapture({0.5f})).string();
    NamChain chain;
    chain.prepare(48000, 64);
    WorkerPause pause;
    for (int slot : {1, 5, 6}) chain.loadSlot(slot, a, 48000, false);

    struct Step {
        bool takeFirst;  // process a block before the pass
        std::vector<int> expected;  // states of slots 1, 5, 6 after the pass
    };
    // Slot 1 is served first, then its model waits untaken while 5 and 6 are
    // served; its next load comes only after a block has taken the model.
    chain.run();
    EXPECT_EQ((std::vector<int>{state(chain, 1), state(chain, 5), state(chain, 6)}),
              (std::vector<int>{kReady, kLoading, kLoading}));
    // Slot 1 goes back to loading although its first model is built, because the state follows the
    // newest request.
    chain.loadSlot(1, b, 48000, false);
    const Step steps[] = {
        {false, {kLoading, kReady, kLoading}},
        {false, {kLoading, kReady, kReady}},
        {false, {kLoading, kReady, kReady}},  // slot 1's model is still pending
        {true, {kReady, kReady, kReady}},
    };
    for (const Step& step : steps) {
        if (step.takeFirst) takeModels(chain);
        chain.run();
        EXPECT_EQ((std::vector<int>{state(chain, 1), state(chain, 5), state(chain, 6)}), step.expected);
    }
    // The last step built slot 1's second model, which also needs a block to take it before the
    // chain can be ready.
    takeModels(chain);
    chain.run();  // frees what the block retired
    EXPECT_TRUE(chain.isReady());
}

// Offline the audio thread loads what the worker owes: every slot at once,
// each model waiting for the next block as the worker's would.
TEST(NamChainLoading, CompletingPendingWorkLoadsEverySlotAtOnce) {
    TempDir dir;
    const auto a = dir.write("a.nam", linearCapture({1.0f})).string();
    NamChain chain;
    chain.prepare(48000, 64);
    WorkerPause pause;
    for (int slot : {1, 5, 6}) chain.loadSlot(slot, a, 48000, false);
    // Does in one call what takes three passes of run() in the test above. With the worker held,
    // the loads cannot have come from it.
    chain.completePendingWork();
    EXPECT_EQ((std::vector<int>{state(chain, 1), state(chain, 5), state(chain, 6)}),
              (std::vector<int>{kReady, kReady, kReady}));
    EXPECT_FALSE(chain.isReady()) << "the models wait for a block to take them";
    takeModels(chain);
    chain.completePendingWork();  // frees what the block retired, loads nothing new
    EXPECT_TRUE(chain.isReady());
}

TEST(NamChainLoading, TwoQuickLoadsKeepLoadingUntilTheNewerEnds) {
    TempDir dir;
    const auto fifo = (dir / "slow.nam").string();
    // A named pipe lets the test stop a load halfway: the reader blocks until the other end is
    // opened, written and closed.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto b = dir.write("b.nam", linearCapture({0.5f})).string();
    NamChain chain;
    chain.prepare(48000, 64);
    WorkerPause pause;
    chain.loadSlot(0, fifo, 48000, false);
    std::thread slowPass([&] { chain.run(); });  // blocks reading the pipe
    {
        // Opening the writing end returns once the pass has opened the
        // reading end: the older load is under way.
        std::ofstream writer(fifo, std::ios::binary);
        chain.loadSlot(0, b, 48000, false);
        // The writer closes at the end of this scope, which gives the reader its end of file.
        // Joining the thread before that would wait forever.
        writer << linearCapture({1.0f});
    }
    slowPass.join();
    EXPECT_EQ(state(chain, 0), kLoading) << "the older load wrote its state";
    EXPECT_FALSE(chain.isReady());
    takeModels(chain);
    chain.run();
    EXPECT_EQ(state(chain, 0), kReady);
}

TEST(NamChainLoading, QualityChangeRebuildsOnlySlimmableCapturesFromTheKeptText) {
    if (!haveTestdata()) GTEST_SKIP() << "no NAM test data at " << testdataNam();
    TempDir dir;
    const auto slim = dir.write("slim.nam", vesh::test::readFile(testCapture("core_slimmable_wavenet.nam"))).string();
    const auto plain = dir.write("plain.nam", linearCapture({1.0f})).string();
    NamChain chain;
    chain.loadSlot(0, slim, 48000, false);
    chain.loadSlot(1, plain, 48000, false);
    chain.prepare(48000, 64);
    ASSERT_EQ(state(chain, 0), kReady);
    ASSERT_EQ(state(chain, 1), kReady);
    WorkerPause pause;
    // Reading either file again would now fail and show as state 3.
    std::filesystem::remove(slim);
    std::filesystem::remove(plain);
    // The old model keeps serving, so the state stays ready during the rebuild, and isReady()
    // alone shows that a new model is waiting for a block.
    chain.setHighQuality(false);
    chain.run();
    EXPECT_FALSE(chain.isReady()) << "no model was rebuilt";
    EXPECT_EQ(state(chain, 0), kReady);
    takeModels(chain);
    // A pass loads one slot at most. Had the plain capture been due as well, this second pass
    // would have built its model and left it untaken, and isReady() would be false.
    chain.run();
    EXPECT_TRUE(chain.isReady()) << "a model was built for the capture that is not slimmable";
    EXPECT_EQ(state(chain, 1), kReady);
}

TEST(NamChainLoading, TotalLatencySumsTheRequestedOrder) {
    TempDir dir;
    const auto slow = dir.write("44k.nam", identityWaveNet(44100)).string();
    const auto plain = dir.write("48k.nam", identityWaveNet(48000)).string();
    const int latency = vesh::captureLatency(44100, 48000, false);
    // With a latency of 0 every case below would expect 0 and prove nothing.
    ASSERT_GT(latency, 0);
    NamChain chain;
    chain.loadSlot(3, slow, 44100, false);
    chain.loadSlot(4, plain, 48000, false);
    chain.loadSlot(6, slow, 44100, false);
    chain.prepare(48000, 64);
    struct Case {
        std::vector<int> order;
        int expected;
    };
    // Slot 4 runs at the chain's own rate and adds nothing, so {4, 3, 6} counts two resampled
    // slots. In {6, 6, 9} the repeat and the slot out of range are dropped, which leaves one.
    const Case cases[] = {{{}, 0}, {{4}, 0}, {{3}, latency}, {{4, 3, 6}, 2 * latency}, {{6, 6, 9}, latency}};
    for (const Case& c : cases) {
        chain.setOrder(c.order.data(), static_cast<int>(c.order.size()));
        EXPECT_EQ(chain.totalLatency(), c.expected) << c.order.size() << " entries";
    }
    // The order is now the last case's, slot 6 alone, so a slot reports its latency even when it
    // is not in the order.
    EXPECT_EQ(chain.slotStatus(3).latency, latency);
    chain.loadSlot(3, "", 0, false);  // emptying a slot drops its share
    EXPECT_EQ(chain.totalLatency(), latency);
}

}  // namespace
