#pragma once

#include "sdk/vst3/base/fuid.h"

namespace OlvarenVesh {

// The class ids hosts store in their projects: never change them.
inline constexpr Steinberg::FUID ProcessorUID(0x836E367F, 0x1F7D4104, 0x8FAC8780, 0x63FF101A);
inline constexpr Steinberg::FUID ControllerUID(0x8C0BF359, 0x622B48EB, 0xB60D680A, 0x6666B0FB);

}  // namespace OlvarenVesh
