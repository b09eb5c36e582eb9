#pragma once

#include <optional>
#include <vector>

namespace vesh::bridge {

// The value the processor stored for a parameter id, read from the bytes
// its getState wrote (head, then one float per id in stream order). Empty
// when the bytes are not such a state or the id is not stored in them.
std::optional<float> storedParameter(const std::vector<char>& state, unsigned id);

}  // namespace vesh::bridge
