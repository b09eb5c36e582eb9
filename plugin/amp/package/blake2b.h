#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OlvarenVesh::veshamp {

// Unkeyed BLAKE2b with a 64-byte digest (RFC 7693). The state is a plain
// record meant to live on the caller's stack.
struct Blake2bState {
    uint64_t h[8];
    uint64_t t[2];
    uint8_t buf[128];
    size_t fill;
};

void blake2bInit(Blake2bState& s);

// Appends input. The last block, full or not, always stays in the buffer for
// blake2bFinalHex, which alone compresses with the final flag.
void blake2bUpdate(Blake2bState& s, const void* data, size_t len);

// Compresses the buffer into the chain value; `last` marks the final block.
// The byte counter is the caller's business.
void blake2bCompress(Blake2bState& s, bool last);

// 128 lower-case hex digits; the state is spent afterwards.
std::string blake2bFinalHex(Blake2bState& s);

std::string blake2b512Hex(const void* data, size_t len);

}  // namespace OlvarenVesh::veshamp
