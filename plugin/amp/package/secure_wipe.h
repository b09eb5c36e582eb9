#pragma once

#include <cstddef>

namespace OlvarenVesh::veshamp {

// Overwrites the range with zeros in a way the compiler may not drop.
// Null pointers and zero counts are ignored.
void secureWipe(void* data, std::size_t count);

}  // namespace OlvarenVesh::veshamp
