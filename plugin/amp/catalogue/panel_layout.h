#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// Largest layout file that is read.
inline constexpr std::uintmax_t kMaxPanelLayoutBytes = 1048576;

// 1 to 128 bytes of A-Z, a-z, 0-9, '.', '_' or '-', not starting with '.'
// and without "..", so the id can never climb out of the panels folder.
bool isValidPanelId(std::string_view id);

// Reads <base>/<id>/layout.json and checks its outline ("vesh.panel/1",
// a panel size, a control list). The answer goes to the editor page as is:
// {"ok": true, "id", "base", "layout"} or {"ok": false[, "error"]}. "base"
// and the messages name the folder relative to Resources ("panels/<id>/").
// Never throws for any file content and writes nothing.
nlohmann::json loadPanelLayout(const std::filesystem::path& base, const std::string& id);

}  // namespace OlvarenVesh
