#include "plugin/chain/tuner/tuner_analyser.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using OlvarenVesh::TunerAnalyser;
using OlvarenVesh::TunerFeed;

void pushSine(TunerFeed& feed, double hz, int count, int& phase) {
    std::vector<float> block(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i, ++phase)
        block[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * phase / 48000.0));
    feed.push(block.data(), count);
}

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

TEST(TunerAnalyser, ReadsOnlyInputThatArrivesAfterStart) {
    auto feed = std::make_shared<TunerFeed>();
    int phase = 0;
    pushSine(*feed, 440.0, 24000, phase);  // before start: never analysed
    TunerAnalyser analyser;
    analyser.start(feed);
    std::this_thread::sleep_for(80ms);
    EXPECT_FALSE(analyser.reading().valid);
    EXPECT_EQ(analyser.reading().level, -200.0);

    pushSine(*feed, 330.0, 24000, phase);
    ASSERT_TRUE(waitFor([&] { return analyser.reading().valid; }, 3000ms));
    EXPECT_NEAR(analyser.reading().frequency, 330.0, 0.5);
    analyser.stop();
    EXPECT_FALSE(analyser.isRunning());
    EXPECT_TRUE(analyser.reading().valid);  // survives stop

    analyser.start(feed);
    EXPECT_FALSE(analyser.reading().valid);  // reset by start
    analyser.stop();
}

TEST(TunerAnalyser, UpdatesAboutEvery20Ms) {
    auto feed = std::make_shared<TunerFeed>();
    TunerAnalyser analyser;
    analyser.start(feed);
    int phase = 0;
    // Alternate pitches every 200 ms: the reading follows within a few
    // periods of 20 ms (margins are wide for a loaded machine).
    int changes = 0;
    double last = 0.0;
    const auto end = std::chrono::steady_clock::now() + 1200ms;
    int step = 0;
    while (std::chrono::steady_clock::now() < end) {
        pushSine(*feed, (step / 20) % 2 ? 220.0 : 440.0, 480, phase);
        ++step;
        std::this_thread::sleep_for(10ms);
        const auto r = analyser.reading();
        if (r.valid && std::abs(r.frequency - last) > 50.0) {
            ++changes;
            last = r.frequency;
        }
    }
    analyser.stop();
    EXPECT_GE(changes, 2);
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
