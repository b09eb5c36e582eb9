#pragma once

// Fixtures shared by the capture chain tests: small captures written as
// text, a way to hold the process-wide worker still so that a test can run
// the chain's passes itself, and helpers to drive the chain.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/chain/background_worker.h"
#include "plugin/chain/nam_chain_impl.h"
#include "tests/support/test_captures.h"

namespace chain_test {

using nlohmann::json;

inline std::string testdataNam() { return std::string(VESH_TESTDATA_DIR) + "/nam"; }
inline bool haveTestdata() { return std::filesystem::exists(testdataNam() + "/models"); }
inline std::string testCapture(const std::string& name) { return testdataNam() + "/models/" + name; }

// y = sum_k taps[k] x[t - k] at 48000 Hz, with optional level metadata.
inline std::string linearCapture(std::vector<float> taps, json metadata = json::object()) {
    json doc = {{"version", "0.5.4"},
                {"architecture", "Linear"},
                {"config", {{"receptive_field", taps.size()}, {"bias", false}}},
                {"weights", taps},
                {"sample_rate", 48000}};
    if (!metadata.empty()) doc["metadata"] = metadata;
    return doc.dump();
}

// The identity WaveNet as text, as the chain reads capture files.
inline std::string identityWaveNet(double sampleRate) { return vesh::test::identityWaveNet(sampleRate).dump(); }

// Holds the process-wide worker inside a pass of its own, so that no chain's
// run() is called by it; the test calls run() itself. Construct it after the
// chains it pauses and let it go before they are destroyed.
class WorkerPause : public OlvarenVesh::IBackgroundTask {
public:
    WorkerPause() {
        OlvarenVesh::BackgroundWorker::instance().add(this);
        OlvarenVesh::BackgroundWorker::instance().kick();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return holding_; });
    }
    ~WorkerPause() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        OlvarenVesh::BackgroundWorker::instance().remove(this);
    }
    void run() override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (released_) return;
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
};

// Polls until done() or a generous timeout; returns done().
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// As waitUntil, processing a silent block between polls, as a running
// processor would, so that finished models are taken.
inline bool waitProcessing(OlvarenVesh::INamChain& chain, const std::function<bool()>& done, int block = 64) {
    std::vector<float> silence(static_cast<size_t>(block), 0.0f);
    return waitUntil([&] {
        chain.process(silence.data(), block);
        return done();
    });
}

// Processes a signal in blocks, in place.
inline void play(OlvarenVesh::INamChain& chain, std::vector<float>& signal, int block) {
    for (size_t pos = 0; pos < signal.size(); pos += static_cast<size_t>(block))
        chain.process(signal.data() + pos, static_cast<int>(std::min(signal.size() - pos, static_cast<size_t>(block))));
}

inline std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.3f) {
    std::vector<float> x(n);
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

}  // namespace chain_test
