#pragma once

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

inline constexpr int kFxSlotsBeforeAmp = 4;
inline constexpr int kFxSlotsAfterCab = 4;
inline constexpr int kFxTypeCapacity = 32;
inline constexpr int kCabCodeCapacity = 16;
inline constexpr int kRoomTypeCapacity = 8;

// "Generated Room" for 0, "User IR" for 1, null for every other value.
const char* roomTypeName(int roomType);

// The page's effect and cabinet descriptions; none throws. Each effect type
// also carries "readouts": per knob null, or {"law", "min", "max", "unit"}
// and "names" for a knob that steps through names (fx_knob_readouts.h).
nlohmann::json uiGetFxTypes();
nlohmann::json uiGetFxLayout();
nlohmann::json uiGetCabSources();
// args: cab code [-1], then position, mic, offset, distance and preamp
// values [0].
nlohmann::json uiDescribeCab(const nlohmann::json& args);

}  // namespace OlvarenVesh
