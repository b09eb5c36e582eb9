/*
 * Looks up FX type codes in a table indexed by the code itself, so rows must stay in the order of
 * the kFxType constants; row 0 just holds the empty slot's place.
 */
#include "plugin/fx/fx_types.h"

namespace OlvarenVesh {
namespace {

struct FxTypeRow {
    const char* effectId;
    bool fullWet;
};

constexpr FxTypeRow kRows[] = {
    {"", false},
    {"compressor", false},
    {"eq", false},
    {"flanger", false},
    {"phaser", false},
    {"delay", true},
    {"spring_reverb", true},
    {"hall_reverb", true},
};

}  // namespace

const char* fxTypeEffectId(int type) {
    if (type <= kFxTypeEmpty || type >= kFxTypeCount) return "";
    return kRows[type].effectId;
}

bool fxTypeFullWet(int type) {
    if (type <= kFxTypeEmpty || type >= kFxTypeCount) return false;
    return kRows[type].fullWet;
}

}  // namespace OlvarenVesh
