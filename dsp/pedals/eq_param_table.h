#pragma once

#include "dsp/pedals/param_info.h"

namespace vesh::dsp::detail {

inline constexpr int kEqBands = 8;
inline constexpr int kEqParamCount = kEqBands * 6;

// The 48 descriptors of the eight-band EQ with the texts they point to.
// Not copyable: the records point into the table's own text arrays.
struct EqParamTable {
    EqParamTable() = default;
    EqParamTable(const EqParamTable&) = delete;
    EqParamTable& operator=(const EqParamTable&) = delete;

    ParamInfo params[kEqParamCount];
    char ids[kEqParamCount][16];
    char names[kEqParamCount][20];
};

// Fills a table: band after band, six records each ("band3_gain", "Band 3
// Gain").
void buildEqParamTable(EqParamTable& table);

// The table, built once on first use (thread-safe) and read-only after.
const EqParamTable& eqParamTable();

}  // namespace vesh::dsp::detail
