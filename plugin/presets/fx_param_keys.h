#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/fx/fx_type_table.h"

namespace OlvarenVesh {

// How one effect parameter is stored under "params" of a preset slot.
enum class FxParamKind : std::int32_t {
    Normalized = 0,    // number 0..1 as it is
    GainDb = 1,        // number, dB -15..15
    TimeMs = 2,        // number, ms 20..1200
    Toggle = 3,        // boolean
    NoteDivision = 4,  // one of kNoteDivisionNames
    ReverbMode = 5,    // one of kReverbModeNames
};

struct FxParamKey {
    const char* key = nullptr;  // null: the parameter is not stored
    FxParamKind kind = FxParamKind::Normalized;
};

// One effect type as presets name it; parameter i of the slot is stored
// under params[i].
struct FxParamKeys {
    std::int32_t code;
    const char* typeName;
    std::array<FxParamKey, kFxKnobs> params;
};

inline constexpr const char* kEmptyFxTypeName = "empty";

// Index order is the stored form: a reordering would change what old
// presets mean.
inline constexpr std::array<const char*, 6> kNoteDivisionNames = {"1/16T", "1/16", "1/8T", "1/8", "1/4", "1/4T"};
inline constexpr std::array<const char*, 5> kReverbModeNames = {"plate", "room", "hall", "chamber", "shimmer"};

inline constexpr std::array<FxParamKeys, 7> kFxParamKeys{{
    {kFxTypeCompressor, "compressor", {{{"sustain", FxParamKind::Normalized}, {"level", FxParamKind::Normalized}}}},
    {kFxTypeEq,
     "eq",
     {{{"low_db", FxParamKind::GainDb},
       {"lo_mid_db", FxParamKind::GainDb},
       {"mid_db", FxParamKind::GainDb},
       {"hi_mid_db", FxParamKind::GainDb},
       {"high_db", FxParamKind::GainDb},
       {"level_db", FxParamKind::GainDb}}}},
    {kFxTypeFlanger,
     "flanger",
     {{{"rate", FxParamKind::Normalized},
       {"range", FxParamKind::Normalized},
       {"color", FxParamKind::Normalized},
       {"filter", FxParamKind::Normalized}}}},
    {kFxTypePhaser, "phaser", {{{"speed", FxParamKind::Normalized}, {"depth", FxParamKind::Normalized}}}},
    {kFxTypeDelay,
     "delay",
     {{{"time_ms", FxParamKind::TimeMs},
       {"feedback", FxParamKind::Normalized},
       {"mod_rate", FxParamKind::Normalized},
       {"mod_depth", FxParamKind::Normalized},
       {"sync", FxParamKind::Toggle},
       {"note", FxParamKind::NoteDivision}}}},
    {kFxTypeSpringReverb, "spring_reverb", {{{"decay", FxParamKind::Normalized}, {"tone", FxParamKind::Normalized}}}},
    {kFxTypeHallReverb,
     "hall_reverb",
     {{{"decay", FxParamKind::Normalized}, {"tone", FxParamKind::Normalized}, {"mode", FxParamKind::ReverbMode}}}},
}};

// The key row of an effect type code; null for the empty slot and unknown codes.
const FxParamKeys* fxParamKeysByCode(std::int32_t code);

// 0 for "empty", a row's code for its type name, -1 otherwise; byte for byte.
std::int32_t fxTypeCodeByName(std::string_view name);

// The row's type name, "empty" for 0, "" for any other code.
std::string_view fxTypeName(std::int32_t code);

// The FX type table row of codes 0..7; null otherwise.
const FxTypeInfo* fxTypeInfo(std::int32_t code);

// "Pre 1".."Pre 4" for slots 0..3, "Post 1".."Post 4" for slots 4..7.
std::string fxSlotName(std::int32_t slot);

}  // namespace OlvarenVesh
