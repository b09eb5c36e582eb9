#include "plugin/update/version_text.h"

#include <algorithm>

namespace OlvarenVesh::Update {

namespace {

constexpr std::size_t kMaxVersionBytes = 40;
constexpr int kMaxParts = 8;
constexpr int kMaxPartDigits = 9;
constexpr std::int32_t kPartCeiling = 999999999;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isValidVersion(const std::string& text) {
    if (text.empty() || text.size() > kMaxVersionBytes) return false;
    int digits = 0;
    int parts = 1;
    for (char c : text) {
        if (c == '.') {
            if (digits == 0) return false;
            digits = 0;
            ++parts;
        } else if (isDigit(c)) {
            if (++digits > kMaxPartDigits) return false;
        } else {
            return false;
        }
    }
    return digits > 0 && parts <= kMaxParts;
}

std::vector<std::int32_t> parseVersionParts(const std::string& text) {
    std::vector<std::int32_t> parts;
    std::int32_t value = 0;
    bool sawDigit = false;
    for (char c : text) {
        if (c == '.') {
            parts.push_back(value);
            value = 0;
            sawDigit = false;
        } else if (isDigit(c)) {
            // Keeping only the first nine digits would make 1000000000 read
            // as 100000000, below 999999999; saturating keeps the order.
            value = value > (kPartCeiling - (c - '0')) / 10 ? kPartCeiling : value * 10 + (c - '0');
            sawDigit = true;
        }
    }
    if (sawDigit || !parts.empty()) parts.push_back(value);
    return parts;
}

bool isNewerVersion(const std::string& candidate, const std::string& base) {
    if (!isValidVersion(candidate)) return false;
    const auto a = parseVersionParts(candidate);
    const auto b = parseVersionParts(base);
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t x = i < a.size() ? a[i] : 0;
        const std::int32_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace OlvarenVesh::Update
