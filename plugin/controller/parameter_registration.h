#pragma once

#include <string>

#include "plugin/core/param_table_defs.h"

namespace OlvarenVesh {

// "Pre 1".."Pre 4" for effect slots 0..3, "Post 1".."Post 4" for 4..7.
std::string effectSlotName(int slot);

}  // namespace OlvarenVesh
