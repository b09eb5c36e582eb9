/*
 * Checks Ed25519 verification and signing against the RFC 8032 vectors, which are stored as hex
 * and decoded for each test. Verification must accept each vector as given and refuse it after a
 * small change to signature, key or message. The signer is then run from the same secrets and must
 * reproduce the public keys and signatures byte for byte. Freshly generated pairs have no known
 * answer, so they are tested by signing with one and verifying with both.
 */
#include "plugin/amp/package/ed25519_verify.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/amp/package/ed25519_sign.h"

namespace OlvarenVesh::veshamp {
namespace {

// Takes two digits at a time. An odd last digit is dropped, and an empty string gives an empty
// vector, which the empty message of TEST 1 relies on.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The fields hold hex text, so each has twice as many characters as the bytes it stands for: 64
// for a key or secret, 128 for a signature.
struct Vector {
    const char* name;
    const char* secret;
    const char* publicKey;
    std::string message;
    const char* signature;
};

// RFC 8032, section 7.1: TEST 1, 2, 3 and TEST 1024 (a 1023-byte message).
const Vector kVectors[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST 1024", "f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
     "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e",
        "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98fa6e264bf09efe12ee50f8f54e9f77b1"
        "e355f6c50544e23fb1433ddf73be84d879de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d"
        "658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc1a858efcb8550ee3a5e1998bd177e93a"
        "7363c344fe6b199ee5d02e82d522c4feba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e"
        "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbefefd75499da96bd68a8a97b928a8bbc10"
        "3b6621fcde2beca1231d206be6cd9ec7aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed1"
        "85ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2d17ba70eb6248e594e1a2297acbbb39d"
        "502f1a8c6eb6f1ce22b3de1a1f40cc24554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f270"
        "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc2732e69485bbc9c90bfbd62481d9089b"
        "eccf80cfe2df16a2cf65bd92dd597b0707e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128ba"
        "b27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51addd3b75a2b1ae0784504df543af8969b"
        "e3ea7082ff7fc9888c144da2af58429ec96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9b47acdb7"
        "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c42f58c30c04aafdb038dda0847dd988d"
        "cda6f3bfd15c4b4c4525004aa06eeff8ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
        "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08d78ff4ef5d63653a65040cf9bfd4aca7"
        "984a74d37145986780fc0b16ac451649de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e4"
        "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a32ef5b52a1ecc820e308aa342721aac09"
        "43bf6686b64b2579376504ccc493d97e6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5f"
        "b93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b50d334ba77c225bc307ba537152f3f161"
        "0e4eafe595f6d9d90d11faa933a15ef1369546868a7f3a45a96768d40fd9d03412c091c6315cf4fde7cb68606937380d"
        "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c0618983f8741c5ef68d3a101e8a3b8ca"
        "c60c905c15fc910840b94c00a0b9d0",
     "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6ac00a9704a188a03"},
};

TEST(Ed25519, AcceptsTheRfc8032Vectors) {
    for (const auto& v : kVectors) {
        const auto pk = fromHex(v.publicKey), msg = fromHex(v.message), sig = fromHex(v.signature);
        // The verifier gets bare pointers for key and signature, with no lengths. A mistyped
        // vector must stop here, or the call could read past the end of the buffer.
        ASSERT_EQ(pk.size(), 32u) << v.name;
        ASSERT_EQ(sig.size(), 64u) << v.name;
        EXPECT_TRUE(verifyEd25519(sig.data(), pk.data(), msg.data(), msg.size())) << v.name;
    }
    // Guards the long literal above, where a lost or doubled line of hex would change the size.
    EXPECT_EQ(fromHex(kVectors[3].message).size(), 1023u);
}

TEST(Ed25519, RefusesAnyChangedBitOfSignatureMessageOrKey) {
    for (const auto& v : kVectors) {
        const auto pk = fromHex(v.publicKey), msg = fromHex(v.message), sig = fromHex(v.signature);
        // An Ed25519 signature is two 32-byte halves, the point R and then the scalar S. These
        // positions are the first and last byte of each half.
        for (size_t at : {size_t{0}, size_t{31}, size_t{32}, size_t{63}}) {
            // A new copy for each position keeps the damage to a single bit, so one refusal cannot
            // hide behind another.
            auto bad = sig;
            bad[at] ^= 0x01;
            EXPECT_FALSE(verifyEd25519(bad.data(), pk.data(), msg.data(), msg.size())) << v.name << " sig byte " << at;
        }
        auto otherKey = pk;
        // The changed key may decode to another point or to none, and both cases must end in a
        // plain false.
        otherKey[5] ^= 0x10;
        EXPECT_FALSE(verifyEd25519(sig.data(), otherKey.data(), msg.data(), msg.size())) << v.name;
        // TEST 1 has an empty message, and calling back() on an empty vector is undefined.
        if (!msg.empty()) {
            auto badMsg = msg;
            badMsg.back() ^= 0x80;
            EXPECT_FALSE(verifyEd25519(sig.data(), pk.data(), badMsg.data(), badMsg.size())) << v.name;
        }
        // One byte more or less than was signed.
        auto longer = msg;
        // The extra byte is zero, so a verifier that ignored the length or padded with zeros would
        // be caught. It also gives TEST 1 a changed message, which the block above skips.
        longer.push_back(0);
        EXPECT_FALSE(verifyEd25519(sig.data(), pk.data(), longer.data(), longer.size())) << v.name;
    }
}

TEST(Ed25519, SignerReproducesTheRfcKeysAndSignatures) {
    for (const auto& v : kVectors) {
        const auto seed = fromHex(v.secret), msg = fromHex(v.message);
        Ed25519KeyPair keys;
        // Stops the test on failure, since the later steps would otherwise work on an unfilled key
        // pair.
        ASSERT_TRUE(ed25519KeyPairFromSeed(seed.data(), keys)) << v.name;
        EXPECT_EQ(std::vector<uint8_t>(keys.publicKey.begin(), keys.publicKey.end()), fromHex(v.publicKey)) << v.name;
        // The seed must be recoverable from the pair unchanged.
        const auto storedSeed = ed25519Seed(keys);
        EXPECT_EQ(std::vector<uint8_t>(storedSeed.begin(), storedSeed.end()), seed) << v.name;
        // The signer writes through a raw pointer, so the vector needs its full 64 bytes
        // beforehand.
        std::vector<uint8_t> sig(64);
        signEd25519(sig.data(), keys, msg.data(), msg.size());
        // Ed25519 derives its nonce from the key and message instead of random data, so the same
        // input gives the same signature and an exact comparison is possible.
        EXPECT_EQ(sig, fromHex(v.signature)) << v.name;
    }
}

// Two random pairs could only be equal by a negligible chance, so equal public keys would point to
// a broken random source or a constant seed.
TEST(Ed25519, FreshKeyPairsDifferAndVerify) {
    Ed25519KeyPair a, b;
    ASSERT_TRUE(generateEd25519KeyPair(a));
    ASSERT_TRUE(generateEd25519KeyPair(b));
    EXPECT_NE(a.publicKey, b.publicKey);
    const uint8_t msg[] = {1, 2, 3};
    uint8_t sig[64];
    signEd25519(sig, a, msg, sizeof msg);
    EXPECT_TRUE(verifyEd25519(sig, a.publicKey.data(), msg, sizeof msg));
    // The same signature must fail under the other key, which shows that the verifier really uses
    // the key it is given.
    EXPECT_FALSE(verifyEd25519(sig, b.publicKey.data(), msg, sizeof msg));
}

}  // namespace
}  // namespace OlvarenVesh::veshamp
