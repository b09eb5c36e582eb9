#pragma once

// The section readers and writers the frame calls for the effect slots, the
// amp, the cabinet and the capture chain.

#include "plugin/presets/amp_section.h"
#include "plugin/presets/cab_section.h"
#include "plugin/presets/chain_section.h"
#include "plugin/presets/fx_section.h"
