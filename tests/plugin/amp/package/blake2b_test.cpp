/*
 * Tests the BLAKE2b-512 code against fixed digests and against libsodium as an independent
 * reference. Seeded test data is hashed in one shot and again through init, update and final, and
 * the hex strings must agree. Two further tests read the state's fill and counter fields directly,
 * because a digest comparison alone would not show when a block is compressed or how the counter
 * carries.
 */
#include "plugin/amp/package/blake2b.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/seeded_values.h"

namespace {

using namespace OlvarenVesh::veshamp;

// The fixed seed makes a failure repeatable, and a shorter pattern is a prefix of a longer one.
std::vector<uint8_t> pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    vesh::test::Lcg rng(0x12345678u);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng.nextBits() >> 24);
    return bytes;
}

std::string sodiumHex(const std::vector<uint8_t>& data) {
    unsigned char digest[64];
    // The null key of length 0 selects the unkeyed hash, and the 64-byte output size matches
    // BLAKE2b-512.
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    // Two hex digits for each of 64 bytes plus the terminating zero make 129.
    char hex[129];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// The piece size must be above zero, or the loop would never advance. Empty data makes no update
// call at all.
std::string hashInPieces(const std::vector<uint8_t>& data, size_t piece) {
    Blake2bState s;
    blake2bInit(s);
    for (size_t at = 0; at < data.size(); at += piece)
        blake2bUpdate(s, data.data() + at, std::min(piece, data.size() - at));
    return blake2bFinalHex(s);
}

TEST(Blake2b, PublishedDigests) {
    // RFC 7693 Appendix A, and the digest of the empty message.
    EXPECT_EQ(blake2b512Hex("abc", 3),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    EXPECT_EQ(blake2b512Hex(nullptr, 0),
              "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
              "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
}

TEST(Blake2b, MatchesLibsodiumForAnyLengthAndPiecing) {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    const size_t lengths[] = {0, 1, 127, 128, 129, 255, 256, 1 << 20};
    const size_t pieces[] = {1, 7, 64, 127, 128, 129, 1000, 1 << 20};
    for (size_t length : lengths) {
        const auto data = pattern(length);
        const auto expected = sodiumHex(data);
        EXPECT_EQ(blake2b512Hex(data.data(), data.size()), expected) << "one shot, " << length;
        for (size_t piece : pieces)
            EXPECT_EQ(hashInPieces(data, piece), expected) << length << " bytes in pieces of " << piece;
    }
}

TEST(Blake2b, EmptyUpdatesChangeNothing) {
    const auto data = pattern(300);
    Blake2bState s;
    blake2bInit(s);
    blake2bUpdate(s, nullptr, 0);
    blake2bUpdate(s, data.data(), 128);
    blake2bUpdate(s, data.data() + 128, 0);
    blake2bUpdate(s, data.data() + 128, 172);
    EXPECT_EQ(blake2bFinalHex(s), blake2b512Hex(data.data(), data.size()));
}

// A full block must stay buffered until more data arrives, since the last block is compressed with
// the final flag set. So 128 bytes leave fill 128 and count 0, while byte 129 pushes the block
// out.
TEST(Blake2b, LastBlockWaitsForFinalisation) {
    struct Case {
        size_t length;
        size_t fill;        // bytes left in the buffer after the update
        uint64_t counted;   // bytes already compressed
    };
    const Case cases[] = {
        {0, 0, 0}, {127, 127, 0}, {128, 128, 0}, {129, 1, 128}, {256, 128, 128}, {257, 1, 256},
    };
    for (const auto& c : cases) {
        const auto data = pattern(c.length);
        // Length 0 falls back to piece 1, which keeps the step above zero.
        for (size_t piece : {size_t(1), c.length ? c.length : size_t(1)}) {
            Blake2bState s;
            blake2bInit(s);
            for (size_t at = 0; at < c.length; at += piece)
                blake2bUpdate(s, data.data() + at, std::min(piece, c.length - at));
            EXPECT_EQ(s.fill, c.fill) << c.length << " in pieces of " << piece;
            EXPECT_EQ(s.t[0], c.counted) << c.length << " in pieces of " << piece;
            EXPECT_EQ(s.t[1], 0u);
        }
    }
}

TEST(Blake2b, CounterCarriesIntoTheHighWord) {
    const auto data = pattern(129);
    Blake2bState s;
    blake2bInit(s);
    // This start value is 2^64 - 128. The 129 bytes compress exactly one block, and adding its 128
    // bytes wraps the low word to 0 and carries 1 into the high word.
    s.t[0] = std::numeric_limits<uint64_t>::max() - 127;
    blake2bUpdate(s, data.data(), data.size());
    EXPECT_EQ(s.t[0], 0u);
    EXPECT_EQ(s.t[1], 1u);
}

}  // namespace
