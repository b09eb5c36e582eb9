#include "dsp/pedals/noise_gate_pedal.h"

#include <cmath>

#include "dsp/pedals/clamp_unit.h"

namespace vesh::dsp::detail {

void NoiseGatePedal::setParam(int index, float value) {
    if (index != 0) return;
    threshold_ = value;
    applyThreshold();
}

// 70 dB of range from -90 dB, as a linear amplitude.
void NoiseGatePedal::applyThreshold() noexcept {
    gate_.threshold = std::pow(10.0, 3.5 * static_cast<double>(clampUnit(threshold_)) - 4.5);
}

void NoiseGatePedal::onPrepare(double rate) {
    gate_ = GateCore(rate);
    applyThreshold();
}

}  // namespace vesh::dsp::detail
