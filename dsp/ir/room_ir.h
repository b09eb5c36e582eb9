#pragma once

#include <vector>

namespace vesh::dsp {

// A shoebox room around the cabinet: image-source early reflections up to
// third order and a filtered noise tail with Sabine's reverberation time,
// scaled to unit energy. size 0..1 runs from a 3 m booth (T60 0.18 s) to a
// 16 m hall (T60 0.9 s); outside values are clamped, NaN counts as 0, a rate
// that is not positive as 48000. The same arguments give the same IR.
std::vector<double> synthesizeRoomIr(double rate, double size);

// Adds one reflection of area gain at position pos: split linearly between
// two samples for width <= 1, else a raised-cosine pulse width samples wide.
void addPulse(std::vector<double>& ir, double pos, double gain, double width);

}  // namespace vesh::dsp
