#pragma once

#include <string_view>

namespace OlvarenVesh {

// Whether a user-given preset or category name can be a file name on every
// system the presets travel to: 1 to 64 UTF-8 bytes, no control bytes, none
// of \ / : * ? " < > |, no leading or trailing space or dot, and no reserved
// device name (con, prn, aux, nul, com1-9, lpt1-9) before the first dot.
bool isValidPresetName(std::string_view name);

}  // namespace OlvarenVesh
