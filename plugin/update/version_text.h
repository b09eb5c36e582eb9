#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OlvarenVesh::Update {

// 1 to 40 bytes of digits and dots: 1 to 8 parts of 1 to 9 digits each.
bool isValidVersion(const std::string& text);

// The numeric parts of any text, for comparisons: dots split, digits count,
// other bytes are skipped. A part of more than nine digits saturates at
// 999999999, so it never compares below a shorter part.
std::vector<std::int32_t> parseVersionParts(const std::string& text);

// True when `candidate` is a valid version numerically above `base` (missing
// parts count as 0; `base` is not validated).
bool isNewerVersion(const std::string& candidate, const std::string& base);

}  // namespace OlvarenVesh::Update
