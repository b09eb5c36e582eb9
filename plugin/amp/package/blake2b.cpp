/*
 * Computes unkeyed BLAKE2b with a 64-byte digest and returns it as lowercase hex. A state goes
 * through blake2bInit, any number of blake2bUpdate calls and one blake2bFinalHex; blake2b512Hex
 * runs all three over one buffer. Updates hold back the latest block in buf, because only the
 * final call knows that it is the last. Finalizing alters the state, so it needs a new init before
 * another message.
 */
#include "plugin/amp/package/blake2b.h"

#include <cstring>

namespace OlvarenVesh::veshamp {

namespace {

constexpr uint64_t kIv[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// Each row is the order in which one round takes the sixteen message words. Rows 10 and 11 repeat
// rows 0 and 1, which makes twelve rounds.
constexpr uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

constexpr size_t kBlockBytes = 128;
constexpr size_t kDigestBytes = 64;

// n must be 1 to 63, since a shift by 64 is undefined; mix uses 32, 24, 16 and 63.
inline uint64_t rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Builds the word byte by byte, lowest first, so neither the host's byte order nor the alignment
// of p matters.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline void addToCounter(Blake2bState& s, uint64_t n) {
    s.t[0] += n;
    // A sum smaller than n means the low word wrapped: 2^64 - 128 plus 128 gives 0, and the carry
    // goes to t[1].
    if (s.t[0] < n) ++s.t[1];
}

inline void mix(uint64_t* v, int a, int b, int c, int d, uint64_t x, uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotr(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 63);
}

// The block must have 128 readable bytes, and the counter must already include its message bytes.
void compressBlock(Blake2bState& s, const uint8_t* block, bool last) {
    uint64_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = load64(block + 8 * i);

    uint64_t v[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = s.h[i];
        v[i + 8] = kIv[i];
    }
    v[12] ^= s.t[0];
    v[13] ^= s.t[1];
    if (last) v[14] = ~v[14];

    // Unrolled, every message index is a constant and the schedule table
    // disappears from the inner loop.
#pragma GCC unroll 12
    for (const auto& sigma : kSigma) {
        mix(v, 0, 4, 8, 12, m[sigma[0]], m[sigma[1]]);
        mix(v, 1, 5, 9, 13, m[sigma[2]], m[sigma[3]]);
        mix(v, 2, 6, 10, 14, m[sigma[4]], m[sigma[5]]);
        mix(v, 3, 7, 11, 15, m[sigma[6]], m[sigma[7]]);
        // The four calls above mix the columns of the 4x4 state, these four its diagonals. Calls
        // within a group share no words, but the groups must stay in this order.
        mix(v, 0, 5, 10, 15, m[sigma[8]], m[sigma[9]]);
        mix(v, 1, 6, 11, 12, m[sigma[10]], m[sigma[11]]);
        mix(v, 2, 7, 8, 13, m[sigma[12]], m[sigma[13]]);
        mix(v, 3, 4, 9, 14, m[sigma[14]], m[sigma[15]]);
    }
    for (int i = 0; i < 8; ++i) s.h[i] ^= v[i] ^ v[i + 8];
}

}  // namespace

void blake2bInit(Blake2bState& s) {
    for (int i = 0; i < 8; ++i) s.h[i] = kIv[i];
    // Parameter block: digest length 64, key length 0, fanout 1, depth 1.
    s.h[0] ^= 0x01010000ULL ^ kDigestBytes;
    s.t[0] = s.t[1] = 0;
    std::memset(s.buf, 0, sizeof s.buf);
    s.fill = 0;
}

void blake2bUpdate(Blake2bState& s, const void* data, size_t len) {
    // Also keeps a null pointer with length 0 away from memcpy.
    if (len == 0) return;
    auto in = static_cast<const uint8_t*>(data);

    // A block is compressed only once a byte beyond it arrives, so that the
    // final block is never compressed without the final flag.
    const size_t space = kBlockBytes - s.fill;
    // With an empty buffer, 128 bytes are only stored. Of 300 bytes, 128 are compressed here and
    // 128 in the loop, and 44 stay in buf.
    if (len > space) {
        std::memcpy(s.buf + s.fill, in, space);
        in += space;
        len -= space;
        addToCounter(s, kBlockBytes);
        compressBlock(s, s.buf, false);
        s.fill = 0;
        while (len > kBlockBytes) {
            addToCounter(s, kBlockBytes);
            compressBlock(s, in, false);
            in += kBlockBytes;
            len -= kBlockBytes;
        }
    }
    std::memcpy(s.buf + s.fill, in, len);
    s.fill += len;
}

// Leaves the counter alone; the caller advances it first.
void blake2bCompress(Blake2bState& s, bool last) { compressBlock(s, s.buf, last); }

std::string blake2bFinalHex(Blake2bState& s) {
    // Counts only real message bytes, so it uses fill before the padding. An empty message still
    // compresses one block of zeros, with the counter at 0.
    addToCounter(s, s.fill);
    std::memset(s.buf + s.fill, 0, kBlockBytes - s.fill);
    blake2bCompress(s, true);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(2 * kDigestBytes, '0');
    for (size_t i = 0; i < kDigestBytes; ++i) {
        // Takes each word's lowest byte first: digest byte 9 is bits 8 to 15 of h[1].
        const auto byte = static_cast<uint8_t>(s.h[i / 8] >> (8 * (i % 8)));
        hex[2 * i] = kHex[byte >> 4];
        hex[2 * i + 1] = kHex[byte & 0x0F];
    }
    return hex;
}

std::string blake2b512Hex(const void* data, size_t len) {
    Blake2bState s;
    blake2bInit(s);
    blake2bUpdate(s, data, len);
    return blake2bFinalHex(s);
}

}  // namespace OlvarenVesh::veshamp
