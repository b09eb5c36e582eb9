#include "plugin/fx/fx_types.h"

namespace OlvarenVesh {

const char* fxTypeEffectId(int type) {
    static constexpr const char* kIds[kFxTypeCount] = {"",      "compressor", "eq", "flanger", "phaser",
                                                       "delay", "spring_reverb", "hall_reverb"};
    if (type <= kFxTypeEmpty || type >= kFxTypeCount) return "";
    return kIds[type];
}

}  // namespace OlvarenVesh
