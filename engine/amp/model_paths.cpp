#include "engine/amp/model_paths.h"

#include <algorithm>

#include "engine/amp/amp_engine_process.h"
#include "engine/amp/knob_ramp.h"
#include "engine/model/parametric_wavenet.h"

namespace vesh {

namespace {

// One path: a ramp when the sub-block ramps, else constant knobs; a
// non-finite output resets the path, settle() sets its knobs, and the
// sub-block is silent. Returns the faults muted.
template <class Path, class Settle>
int runGuarded(Path& path, const KnobRamp& knobs, const float* scaled, float* out, int k, Settle&& settle) {
    if (knobs.inBlock)
        path.processKnobRamp(scaled, out, k, knobs.next);
    else
        path.process(scaled, out, k);
    if (isFiniteEnergy(out, k)) return 0;
    path.reset();
    settle();
    std::fill(out, out + k, 0.0f);
    return 1;
}

void scale(const float* in, float gain, float* scaled, int k) {
    for (int j = 0; j < k; ++j) scaled[j] = gain * in[j];
}

}  // namespace

int runGeneric(ParametricWaveNet& model, const KnobRamp& knobs, float gain, const float* in, float* scaled, float* out,
               int k) {
    scale(in, gain, scaled, k);
    return runGuarded(model, knobs, scaled, out, k, [&] { model.setKnobs(knobs.inForce()); });
}

int runPaths(ParametricWaveNet& model, const KnobRamp& knobs, float gain, const float* in, float* scaled,
             float* genericOut, float* fusedOut, int k, int paths) {
    scale(in, gain, scaled, k);
    int faults = 0;
    if (paths & kGenericPath)
        faults += runGuarded(model, knobs, scaled, genericOut, k, [&] { model.setGraphKnobs(knobs.inForce()); });
    if (paths & kFusedPath) {
        FusedNet& fused = *model.fusedKernel();
        faults += runGuarded(fused, knobs, scaled, fusedOut, k, [&] { fused.setKnobs(knobs.inForce()); });
    }
    return faults;
}

}  // namespace vesh
