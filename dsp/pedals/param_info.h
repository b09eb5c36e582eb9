#pragma once

#include <cstdint>

namespace vesh::dsp {

// How a descriptor's displayed range maps onto the normalised value.
enum class ParamKind : std::int32_t { Linear = 0, Logarithmic = 1, Toggle = 2, Choice = 3 };

// Describes one effect parameter. The tables are constant data (the EQ's is
// generated once); the texts are static and never owned by the record.
struct ParamInfo {
    const char* id = "";
    const char* name = "";
    float defaultValue = 0.0f;
    double minValue = 0.0;
    double maxValue = 1.0;
    const char* unit = "";
    ParamKind kind = ParamKind::Linear;
    std::int32_t choiceCount = 0;
    const char* const* choices = nullptr;
};

}  // namespace vesh::dsp
