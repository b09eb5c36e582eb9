#pragma once

#include "sdk/vst3/base/funknown.h"

namespace vesh::bridge {

// The edit controller with, after its own registration, the page's input
// and output parameters it does not register yet (200 to 203 and 900, with
// their own titles, units and ranges). Once the controller registers them,
// nothing is added.
Steinberg::FUnknown* createBridgeController(void*);

}  // namespace vesh::bridge
