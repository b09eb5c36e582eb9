/*
 * Finds effect types in two constant tables: the key rows are searched by code or name, the FX
 * type table is indexed by code, and the empty type, which has no key row, is answered before any
 * search.
 */
#include "plugin/presets/fx_param_keys.h"

namespace OlvarenVesh {

const FxParamKeys* fxParamKeysByCode(std::int32_t code) {
    for (const auto& row : kFxParamKeys)
        if (row.code == code) return &row;
    return nullptr;
}

std::int32_t fxTypeCodeByName(std::string_view name) {
    if (name == kEmptyFxTypeName) return kFxTypeEmpty;
    for (const auto& row : kFxParamKeys)
        if (name == row.typeName) return row.code;
    return -1;
}

std::string_view fxTypeName(std::int32_t code) {
    if (code == kFxTypeEmpty) return kEmptyFxTypeName;
    const FxParamKeys* row = fxParamKeysByCode(code);
    return row ? std::string_view(row->typeName) : std::string_view();
}

const FxTypeInfo* fxTypeInfo(std::int32_t code) {
    if (code < 0 || code >= kFxTypeCount) return nullptr;
    return &kFxTypes[static_cast<std::size_t>(code)];
}

std::string fxSlotName(std::int32_t slot) {
    // Slot 4 gives 4 - 3 = 1, so it is "Post 1".
    return slot < 4 ? "Pre " + std::to_string(slot + 1) : "Post " + std::to_string(slot - 3);
}

}  // namespace OlvarenVesh
