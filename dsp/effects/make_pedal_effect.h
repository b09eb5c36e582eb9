#pragma once

#include <memory>
#include <string_view>

#include "dsp/pedals/effect.h"

namespace vesh::dsp {

// The stereo effect of an effect id ("compressor", "eq", ...), prepared at
// 48000 Hz with the descriptor defaults; null for an id that is not exactly
// one of the known ones (case-sensitive, no trimming).
std::unique_ptr<Effect> makePedalEffect(std::string_view id);

}  // namespace vesh::dsp
