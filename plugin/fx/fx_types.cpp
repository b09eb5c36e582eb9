#include "plugin/fx/fx_types.h"

namespace OlvarenVesh {

const char* fxTypeEffectId(int type) {
    static constexpr const char* kIds[] = {"", "compressor", "eq", "flanger", "phaser", "delay", "spring_reverb", "hall_reverb"};
    if (type < 1 || type > 7) return "";
    return kIds[type];
}

}  // namespace OlvarenVesh
