#pragma once

namespace vesh {

class ParametricWaveNet;
struct KnobRamp;

// Which paths of a model runPaths plays.
constexpr int kGenericPath = 1;
constexpr int kFusedPath = 2;

// One model call on k core samples: in times gain into scaled, then the
// model, its knobs ramping when the open sub-block ramps. A diverged network
// would stay diverged, so a non-finite output sends it back to its settled
// state at the knobs the sub-block ends on, silent for this sub-block only.
// Each returns the faults it muted.
int runGeneric(ParametricWaveNet& model, const KnobRamp& knobs, float gain, const float* in, float* scaled, float* out,
               int k);
// The generic graph into genericOut and/or the fused kernel into fusedOut;
// each path has its own guard, so a diverging path mutes only itself.
int runPaths(ParametricWaveNet& model, const KnobRamp& knobs, float gain, const float* in, float* scaled,
             float* genericOut, float* fusedOut, int k, int paths);

}  // namespace vesh
