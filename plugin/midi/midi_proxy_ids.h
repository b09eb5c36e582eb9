#pragma once

#include <string>

#include "sdk/vst3/vst/vst_types.h"

namespace OlvarenVesh {

// The proxy and report parameters through which MIDI reaches the plug-in.
// Trigger index t: 0..15 recall slots 1..16, 16 next, 17 previous, 18..49
// actions 1..32. The gaps between the id ranges are never registered.
inline constexpr int kMidiTriggerCount = 50;
inline constexpr int kMidiFirstActionTrigger = 18;
inline constexpr Steinberg::Vst::ParamID kMidiLearnSeenParam = 2199;
inline constexpr Steinberg::Vst::ParamID kMidiFirstLearnParam = 2200;
inline constexpr Steinberg::Vst::ParamID kMidiFirstCurveProxy = 2060;
inline constexpr Steinberg::Vst::ParamID kMidiFirstCurveValue = 2160;

Steinberg::Vst::ParamID midiTriggerProxyId(int trigger);
Steinberg::Vst::ParamID midiFiredId(int trigger);
// The trigger of a "Fired" report id, -1 for any other id.
int midiTriggerOfFiredId(Steinberg::Vst::ParamID id);

// 0..119 continuous controllers, 128 aftertouch, 129 pitch bend; channel
// mode messages (120..127) are never learned.
bool isLearnableMidiController(int number);

std::string midiTriggerTitle(int trigger);
std::string midiLearnTitle(int number);

}  // namespace OlvarenVesh
