// Construction, prepare, reset and the synchronous rebuild of the cabinet stage.

#include "plugin/cab/stage/dsp_cab.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "plugin/chain/background_worker.h"
#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace {

// Per-sample step of a fade from 0 to 1: 0.01 s at 48000 Hz gives 1/480. The lower bound of one
// sample keeps the step at 1 or less, even for a zero rate.
float stepFor(double seconds, double rate) { return static_cast<float>(1.0 / std::max(seconds * rate, 1.0)); }

}  // namespace

std::unique_ptr<ICabStage> makeCabStage(const std::string& irFolder) { return std::make_unique<DspCab>(irFolder); }

BackgroundWorker* DspCab::defaultWorker() { return &BackgroundWorker::instance(); }

DspCab::DspCab(std::string irFolder, BackgroundWorker* worker, Clock clock)
    : irFolder_(std::move(irFolder)), worker_(worker), clock_(std::move(clock)) {
    try {
        catalogue_ = &vesh::dsp::cabCatalogue(pathFromUtf8(irFolder_));
    } catch (const std::filesystem::filesystem_error&) {
        // A folder that cannot be named has no sources; every build plays dry.
        catalogue_ = nullptr;
    }
    // Last: the worker must never see a half-built stage.
    if (worker_) worker_->add(this);
}

DspCab::~DspCab() {
    // First: once remove returns, no pass runs inside this stage.
    if (worker_) worker_->remove(this);
    handOver_.clear();
    delete current_;
    delete incoming_;
}

int64_t DspCab::now() const {
    // The default clock is monotonic, so changes of the system time cannot distort measured waits.
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DspCab::prepare(double sampleRate, int maxBlock) {
    // Held through rebuildNow, which expects the lock and must not take it again, as std::mutex is
    // not recursive.
    std::lock_guard<std::mutex> lock(configMutex_);
    // Cached IRs are made for one rate, so they are kept only when the rate stays the same.
    if (sampleRate != sampleRate_) irCache_.clear();
    sampleRate_ = sampleRate;
    maxBlock_ = std::max(1, maxBlock);
    for (auto* buffer : {&dry_, &left_, &right_, &incomingLeft_, &incomingRight_, &monoRight_})
        buffer->assign(static_cast<size_t>(maxBlock_), 0.0f);

    crossfadeStep_ = stepFor(0.03, sampleRate);
    enableFadeStep_ = mixStep_ = stepFor(0.01, sampleRate);
    filters_.sampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // At 48000 Hz this is about 0.0165: each coefficient update covers that share of the remaining
    // distance to the target.
    filters_.smoothing = 1.0 - std::exp(-800.0 / filters_.sampleRate);
    filters_.fadeStep = stepFor(0.01, sampleRate);
    // Must follow the rate and step assignments, because the reset designs coefficients from them.
    filters_.reset();

    prepared_ = true;
    // Forced, because the configuration does not contain the sample rate and would compare equal
    // after a rate change.
    rebuildNow(true);
}

void DspCab::reset() {
    std::lock_guard<std::mutex> lock(configMutex_);
    if (prepared_) rebuildNow(false);
}

void DspCab::rebuildNow(bool force) {
    handOver_.clear();
    delete incoming_;
    incoming_ = nullptr;

    const CabConfig snapshot = configSnapshot();
    if (force || !current_ || !(snapshot == current_->config)) {
        delete current_;
        // Cleared before building, so that an exception cannot leave a freed pointer for the
        // destructor to delete again.
        current_ = nullptr;
        current_ = buildIrPair(snapshot).release();
    } else if (current_->source) {
        // With unchanged settings the source is kept and only asked for new convolvers.
        current_->source->buildConvolvers();
    }

    appliedConfig_ = current_->config;
    changePending_ = false;
    crossfadePosition_ = 0.0f;
    const bool enabled = enabled_.load(std::memory_order_relaxed);
    // Fades are placed at their end points, so the first block after a rebuild does not ramp.
    enableFadePosition_ = enabled ? 1.0f : 0.0f;
    mixCurrent_ = mixTarget_;
    filters_.reset();
    idle_ = !enabled;
    waitingForFresh_ = false;
    rebuildAtOnce_.store(false, std::memory_order_relaxed);
}

std::vector<double> DspCab::irSamples(int channel) {
    std::lock_guard<std::mutex> lock(configMutex_);
    // A separate build, so the one being played is not touched; the samples are copied because it
    // is destroyed on return.
    const auto build = buildIrPair(configSnapshot());
    if (!build->source) return {};
    const std::vector<double>* ir = build->source->irLeft();
    // A mono source answers channel 1 with its left IR.
    if (channel == 1 && build->source->irRight()) ir = build->source->irRight();
    if (!ir) return {};
    std::vector<double> copy = *ir;
    // The gain is +1 or -1, so anything other than 1 means inverted polarity.
    if (build->gain != 1.0f)
        for (double& v : copy) v = -v;
    return copy;
}

}  // namespace OlvarenVesh
