/*
 * Zeroes a caller's buffer through libsodium's sodium_memzero, which survives dead-store
 * elimination.
 */
#include "plugin/amp/package/secure_wipe.h"

#include <sodium.h>

namespace OlvarenVesh::veshamp {

void secureWipe(void* data, std::size_t count) {
    if (data == nullptr || count == 0) return;
    sodium_memzero(data, count);
}

}  // namespace OlvarenVesh::veshamp
