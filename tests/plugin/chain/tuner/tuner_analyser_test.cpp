#include "plugin/chain/tuner/tuner_analyser.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_pass_clock.h"

namespace {

using namespace std::chrono_literals;
using OlvarenVesh::TunerAnalyser;
using OlvarenVesh::TunerFeed;
using vesh::test::FakePassClock;

void pushSine(TunerFeed& feed, double hz, int count, int& phase) {
    std::vector<float> block(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i, ++phase)
        block[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * phase / 48000.0));
    feed.push(block.data(), count);
}

// One analysis period of the fake clock: the analyser analyses once and
// parks in its next wait.
void tick(FakePassClock& clock, std::size_t& waits) {
    if (::testing::Test::HasFatalFailure()) return;
    clock.advance(20ms);
    ASSERT_TRUE(clock.waitForWait(++waits)) << "no analysis followed the period";
}

TEST(TunerAnalyser, ReadsOnlyInputThatArrivesAfterStart) {
    FakePassClock clock;
    auto feed = std::make_shared<TunerFeed>();
    int phase = 0;
    pushSine(*feed, 440.0, 24000, phase);  // before start: never analysed
    TunerAnalyser analyser(clock);
    analyser.start(feed);
    std::size_t waits = 1;
    ASSERT_TRUE(clock.waitForWait(waits));
    for (int i = 0; i < 4; ++i) tick(clock, waits);
    EXPECT_FALSE(analyser.reading().valid);
    EXPECT_EQ(analyser.reading().level, -200.0);

    pushSine(*feed, 330.0, 24000, phase);
    tick(clock, waits);
    ASSERT_TRUE(analyser.reading().valid);
    EXPECT_NEAR(analyser.reading().frequency, 330.0, 0.5);
    analyser.stop();
    EXPECT_FALSE(analyser.isRunning());
    EXPECT_TRUE(analyser.reading().valid);  // survives stop

    analyser.start(feed);
    EXPECT_FALSE(analyser.reading().valid);  // reset by start
    analyser.stop();
}

TEST(TunerAnalyser, AnalysesTheNewestInputEvery20Ms) {
    FakePassClock clock;
    auto feed = std::make_shared<TunerFeed>();
    TunerAnalyser analyser(clock);
    analyser.start(feed);
    std::size_t waits = 1;
    ASSERT_TRUE(clock.waitForWait(waits));
    int phase = 0;
    // Each period follows the newest 0.45 s of input: one period after a
    // change of pitch the reading has changed too.
    for (double hz : {440.0, 220.0, 330.0, 440.0}) {
        SCOPED_TRACE(hz);
        pushSine(*feed, hz, 21600, phase);
        tick(clock, waits);
        const auto r = analyser.reading();
        ASSERT_TRUE(r.valid);
        EXPECT_NEAR(r.frequency, hz, 0.5);
    }
    analyser.stop();
    // Every wait, from the end of one analysis to the next, is one period.
    for (const auto period : clock.periods()) EXPECT_EQ(period, 20ms);
}

TEST(TunerAnalyser, StopIsHarmlessWhenStoppedAndEmptyFeedStaysStopped) {
    TunerAnalyser analyser;
    analyser.stop();
    analyser.stop();
    analyser.start(nullptr);
    EXPECT_FALSE(analyser.isRunning());
    auto feed = std::make_shared<TunerFeed>();
    analyser.start(feed);
    EXPECT_TRUE(analyser.isRunning());
    analyser.start(feed);  // restart joins the old thread first
    EXPECT_TRUE(analyser.isRunning());
    analyser.stop();
    analyser.stop();
    EXPECT_EQ(feed.use_count(), 1);
}

}  // namespace
