#pragma once

#include "dsp/pedals/param_info.h"

namespace vesh::dsp {

// The descriptor tables of the pedals other than the EQ (whose 48 records are
// generated: detail::eqParamTable()). Each index is the parameter index of
// PedalEffect::setParam; defaults are normalised values.
inline constexpr int kNoiseGateParamCount = 1;
inline constexpr int kCompressorParamCount = 2;
inline constexpr int kDelayParamCount = 7;
inline constexpr int kSpringReverbParamCount = 3;
inline constexpr int kHallReverbParamCount = 4;
inline constexpr int kFlangerParamCount = 5;
inline constexpr int kPhaserParamCount = 2;

extern const ParamInfo kNoiseGateParams[kNoiseGateParamCount];
extern const ParamInfo kCompressorParams[kCompressorParamCount];
extern const ParamInfo kDelayParams[kDelayParamCount];
extern const ParamInfo kSpringReverbParams[kSpringReverbParamCount];
extern const ParamInfo kHallReverbParams[kHallReverbParamCount];
extern const ParamInfo kFlangerParams[kFlangerParamCount];
extern const ParamInfo kPhaserParams[kPhaserParamCount];

}  // namespace vesh::dsp
