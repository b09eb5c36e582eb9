#pragma once

// Text helpers of the IR packs. Case folding is ASCII only, as the C library
// does it in the "C" locale: a host that changes the process locale must not
// change how pack names and tokens compare.

#include <cstdint>
#include <string>
#include <vector>

namespace vesh::dsp {

inline bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The number at the start of a text of digits and points, as strtod reads
// it ("1.2.3" is 1.2) but whatever the host's locale; false when nothing
// converts or the value is out of range.
bool readLeadingNumber(const std::string& text, double& value);

std::string upperCased(const std::string& text);
std::string lowerCased(const std::string& text);
bool equalsIgnoringCase(const std::string& a, const std::string& b);

// First element equal ignoring case / byte for byte; -1 when none.
int32_t indexIgnoringCase(const std::vector<std::string>& list, const std::string& text);
int32_t indexOfExact(const std::vector<std::string>& list, const std::string& text);

// Beware: true when NO element equals `text` ignoring case. The name-based
// selection relies on this sense ("the name is not a mic name").
bool findNameIgnoringCase(const std::vector<std::string>& list, const std::string& text);

}  // namespace vesh::dsp
