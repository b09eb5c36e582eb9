// Block processing of the parametric WaveNet: constant knobs, and a linear
// knob ramp across the call. A call longer than the prepared block plays in
// pieces of that block; a ramp then moves through each piece's share.

#include <algorithm>

#include "engine/model/parametric_wavenet.h"
#include "engine/support/in_pieces.h"

namespace vesh {

void ParametricWaveNet::process(const float* in, float* out, int n) {
    inRamp_ = false;
    inPieces(n, maxBlock_, [&](int done, int c) { processBlock(in + done, out + done, c); });
}

void ParametricWaveNet::processKnobRamp(const float* in, float* out, int n, const float* newKnobs) {
    if (n <= maxBlock_) {
        rampBlock(in, out, n, newKnobs);
        return;
    }
    // Each rampBlock call overwrites knobs_ with its piece's end values, so the start of the whole
    // ramp is kept here. Interpolating from knobs_ in later pieces would bend the line.
    float from[kMaxKnobs];
    std::copy(knobs_, knobs_ + kMaxKnobs, from);
    inPieces(n, maxBlock_, [&](int done, int c) {
        const int end = done + c;
        // The last piece takes newKnobs itself, so knobs_ ends on the exact target and not on a
        // rounded interpolation.
        if (end == n) {
            rampBlock(in + done, out + done, c, newKnobs);
            return;
        }
        float to[kMaxKnobs] = {};
        // With maxBlock_ 64 and n 100, the first piece ends at f = 0.64: a knob going from 0.2 to
        // 0.7 reaches 0.52 there, and the second piece continues from 0.52 to 0.7.
        const float f = static_cast<float>(end) / static_cast<float>(n);
        for (int j = 0; j < knobCount_; ++j) to[j] = from[j] + (newKnobs[j] - from[j]) * f;
        rampBlock(in + done, out + done, c, to);
    });
}

// knobs_ must keep the start values until processBlock returns, because the condition rows are
// interpolated from it; only then does it take the target. An empty block returns before any of
// this and leaves the knobs as they were.
void ParametricWaveNet::rampBlock(const float* in, float* out, int n, const float* newKnobs) {
    if (n <= 0 || n > maxBlock_) return;
    for (CondConv1x1* c : conditionConvs_) c->beginRamp(newKnobs, n);
    std::copy(newKnobs, newKnobs + knobCount_, targetKnobs_);
    inRamp_ = true;
    processBlock(in, out, n);
    inRamp_ = false;
    for (CondConv1x1* c : conditionConvs_) c->endRamp();
    std::copy(newKnobs, newKnobs + knobCount_, knobs_);
}

void ParametricWaveNet::processBlock(const float* in, float* out, int n) {
    // Beyond the prepared block the buffers cannot hold the call.
    if (n <= 0 || n > maxBlock_) return;
    // Later steps read audio_ and not in, so in and out may be the same buffer.
    std::copy(in, in + n, audio_.data());

    if (fullCondition_) {
        const float inv = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            float* col = condition_.col(i).data();
            col[0] = audio_[static_cast<size_t>(i)];
            // Counting from i + 1 puts the target on the last frame: with n = 4, f runs 0.25, 0.5,
            // 0.75, 1.
            const float f = static_cast<float>(i + 1) * inv;
            for (int j = 0; j < knobCount_; ++j) {
                if (inRamp_) {
                    const float delta = targetKnobs_[j] - knobs_[j];
                    const float step = delta * f;
                    col[1 + j] = step + knobs_[j];
                } else {
                    col[1 + j] = knobs_[j];
                }
            }
        }
    }

    const BlockCondition condition{audio_.data(), fullCondition_ ? &condition_ : nullptr};
    const ParametricLayerArray* previous = nullptr;
    for (auto& a : arrays_) {
        a->process(previous, condition, n);
        previous = a.get();
    }

    const nam::Matrix& head = arrays_.back()->headOutput();
    if (head_) {
        headInput_.leftCols(n) = headScale_ * head.leftCols(n);
        head_->process(headInput_.leftCols(n), n);
        const nam::Matrix& y = head_->output();
        for (int i = 0; i < n; ++i) out[i] = y(0, i);
    } else {
        for (int i = 0; i < n; ++i) out[i] = headScale_ * head(0, i);
    }
}

}  // namespace vesh
