// Prewarm, reset and the exported settled state of the parametric WaveNet.
//
// Silence drives every layer to constant values within the receptive field,
// after which each convolution's whole history equals its newest input
// column. That column per convolution is the entire settled state: reset
// refills the histories with it, and importState rebuilds it from a list
// without running the receptive field again.

#include <algorithm>
#include <cstring>

#include "engine/model/parametric_wavenet.h"

namespace vesh {

void ParametricWaveNet::prewarm() {
    inRamp_ = false;
    for (int done = 0; done < receptiveField_;) {
        const int chunk = std::min(maxBlock_, receptiveField_ - done);
        processBlock(silence_.data(), prewarmOut_.data(), chunk);
        done += chunk;
    }
    for (nam::Conv1D* c : convs_) c->snapshotHistory();
    if (head_)
        for (nam::Conv1D& c : head_->convs()) c.snapshotHistory();

    prewarmed_ = true;
    snapshotValid_ = false;
    snapshotHistory_.clear();
    if (!head_) {
        for (const nam::Conv1D* c : convs_) {
            const Eigen::VectorXf& column = c->settledColumn();
            snapshotHistory_.insert(snapshotHistory_.end(), column.data(), column.data() + column.size());
        }
        snapshotBlock_ = maxBlock_;
        std::copy(knobs_, knobs_ + kMaxKnobs, snapshotKnobs_);
        snapshotValid_ = true;
    }
    if (fused_) fused_->prewarm();
}

void ParametricWaveNet::reset() {
    if (!prewarmed_) return;
    for (nam::Conv1D* c : convs_) c->restoreHistory();
    if (head_)
        for (nam::Conv1D& c : head_->convs()) c.restoreHistory();
}

bool ParametricWaveNet::exportState(PrewarmState* state) {
    *state = PrewarmState{};
    if (!prewarmed_) return false;
    if (snapshotValid_) {
        state->valid = true;
        state->block = snapshotBlock_;
        state->knobValues.assign(snapshotKnobs_, snapshotKnobs_ + knobCount_);
        state->historyValues = snapshotHistory_;
    }
    if (fused_) state->fusedValid = fused_->exportState(&state->fusedBlock, &state->fusedKnobs, &state->fusedSettled);
    return true;
}

bool ParametricWaveNet::importState(const PrewarmState& state) {
    if (!state.valid || head_ || state.block != maxBlock_) return false;
    if (state.knobValues.size() != static_cast<size_t>(knobCount_)) return false;
    // Bit for bit: a state settled at other knobs is another state.
    if (knobCount_ > 0 &&
        std::memcmp(state.knobValues.data(), knobs_, sizeof(float) * static_cast<size_t>(knobCount_)) != 0)
        return false;
    size_t columns = 0;
    for (const nam::Conv1D* c : convs_) columns += static_cast<size_t>(c->inChannels());
    if (state.historyValues.size() != columns) return false;
    if (state.fusedValid != (fused_ != nullptr)) return false;
    if (fused_ && !fused_->importState(state.fusedBlock, state.fusedKnobs, state.fusedSettled)) return false;

    const float* column = state.historyValues.data();
    for (nam::Conv1D* c : convs_) {
        c->processFrame(column);
        c->snapshotHistory();
        column += c->inChannels();
    }
    prewarmed_ = true;
    snapshotValid_ = true;
    snapshotBlock_ = maxBlock_;
    std::copy(knobs_, knobs_ + kMaxKnobs, snapshotKnobs_);
    snapshotHistory_ = state.historyValues;
    reset();
    return true;
}

}  // namespace vesh
