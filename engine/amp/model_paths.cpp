#include "engine/amp/model_paths.h"

#include <algorithm>

#include "engine/amp/amp_engine_process.h"
#include "engine/amp/knob_ramp.h"
#include "engine/model/parametric_wavenet.h"

namespace vesh {

int runGeneric(ParametricWaveNet& model, const KnobRamp& knobs, float gain, const float* in, float* scaled, float* out,
               int k) {
    for (int j = 0; j < k; ++j) scaled[j] = gain * in[j];
    if (knobs.inBlock)
        model.processKnobRamp(scaled, out, k, knobs.next);
    else
        model.process(scaled, out, k);
    if (isFiniteEnergy(out, k)) return 0;
    model.reset();
    model.setKnobs(knobs.inForce());
    std::fill(out, out + k, 0.0f);
    return 1;
}

int runPaths(ParametricWaveNet& model, const KnobRamp& knobs, float gain, const float* in, float* scaled,
             float* genericOut, float* fusedOut, int k, int paths) {
    for (int j = 0; j < k; ++j) scaled[j] = gain * in[j];
    const float* settled = knobs.inForce();
    int faults = 0;
    if (paths & kGenericPath) {
        if (knobs.inBlock)
            model.processKnobRamp(scaled, genericOut, k, knobs.next);
        else
            model.process(scaled, genericOut, k);
        if (!isFiniteEnergy(genericOut, k)) {
            model.reset();
            model.setGraphKnobs(settled);
            std::fill(genericOut, genericOut + k, 0.0f);
            ++faults;
        }
    }
    if (paths & kFusedPath) {
        FusedNet& fused = *model.fusedKernel();
        if (knobs.inBlock)
            fused.processKnobRamp(scaled, fusedOut, k, knobs.next);
        else
            fused.process(scaled, fusedOut, k);
        if (!isFiniteEnergy(fusedOut, k)) {
            fused.reset();
            fused.setKnobs(settled);
            std::fill(fusedOut, fusedOut + k, 0.0f);
            ++faults;
        }
    }
    return faults;
}

}  // namespace vesh
