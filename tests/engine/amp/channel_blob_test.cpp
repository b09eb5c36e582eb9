/*
 * Pins the byte format of a channel cache blob and how its reader refuses bad input. blobOf writes
 * a blob from fixed sample models and states, read parses it back, and the tests either compare
 * the fields or damage bytes at computed offsets. Since the reader verifies the checksum before
 * the version, stamp, key and payload, a test aiming at one of those calls reseal after its edit,
 * or it would only see a checksum error. The layout is magic, version, stamp, key, payload length,
 * payload and checksum, with integers in little-endian order.
 */
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/amp/channel_blob.h"

namespace vesh {
namespace {

const std::string kStamp = "vesh.channel/1 commit=abc cc=gcc-12.2.0 arch=x86-64 simd=AVX2+FMA";
const std::string kKey = "amp-1|eco|hq";

// These values would expose a lossy round trip: non-ASCII bytes in the path, a null in the
// configuration, a negative zero, very small and very large weights, and a negative order. The
// second knob keeps its defaults apart from the name.
ModelInfo sampleModel(const std::string& size) {
    ModelInfo m;
    m.path = "models/Crunch \xc3\xa9" + size + ".nam";
    m.version = "0.5.4";
    m.config = {{"layers", {{{"channels", 3}, {"dilations", {1, 3, 7}}}}}, {"head", nullptr}, {"head_scale", 0.25}};
    m.weights = {0.5f, -1.25f, 3.0e-8f, -0.0f, 1.0e30f};
    m.sampleRate = 48000.0;
    m.channelId = "crunch";
    m.displayName = "Crunch";
    m.ampId = "amp";
    m.ampDisplayName = "The Amp";
    m.channelDisplayName = "Crunch channel";
    m.order = -3;
    m.size = size;
    KnobInfo gain;
    gain.name = "gain";
    gain.defaultValue = 0.3f;
    gain.displayMin = 2.0f;
    gain.displayMax = 8.0f;
    gain.unit = "dB";
    gain.taper = "log";
    gain.label = "Gain";
    gain.shared = false;
    gain.trainLo = 0.2f;
    gain.trainHi = 0.8f;
    m.knobs = {gain, KnobInfo{}};
    m.knobs[1].name = "tone";
    m.inputGainDb = -6.5f;
    return m;
}

// The two block sizes and knob lists differ, so mixed-up fields would show. 1.0e-40f is subnormal
// and would turn into zero if it were flushed on the way.
PrewarmState sampleState(float seed) {
    PrewarmState s;
    s.valid = true;
    s.block = 512;
    s.knobValues = {seed, 0.5f};
    s.historyValues = {1.0f, seed, -seed, 1.0e-40f};
    s.fusedValid = true;
    s.fusedBlock = 256;
    s.fusedKnobs = {seed, 0.25f};
    s.fusedSettled = std::vector<float>(72, seed * 0.5f);
    return s;
}

// The flags alone decide what goes in: both pointers are set in every call, even for a model
// marked absent. The static arrays are built once and outlive the pointers handed to the writer.
std::string blobOf(bool eco, bool hq, const std::string& key = kKey, const std::string& stamp = kStamp) {
    static const ModelInfo models[2] = {sampleModel("eco"), sampleModel("hq")};
    static const PrewarmState states[2] = {sampleState(0.125f), sampleState(-3.5f)};
    const bool present[2] = {eco, hq};
    const ModelInfo* m[2] = {&models[0], &models[1]};
    const PrewarmState* s[2] = {&states[0], &states[1]};
    return writeChannelBlob(present, m, s, key, stamp);
}

// Compares bit patterns because == treats -0.0f and 0.0f as equal and would hide a lost sign.
void expectSameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i]));
}

void expectSameModel(const ModelInfo& a, const ModelInfo& b) {
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.config, b.config);
    expectSameFloats(a.weights, b.weights);
    EXPECT_EQ(a.sampleRate, b.sampleRate);
    EXPECT_EQ(a.channelId, b.channelId);
    EXPECT_EQ(a.displayName, b.displayName);
    EXPECT_EQ(a.ampId, b.ampId);
    EXPECT_EQ(a.ampDisplayName, b.ampDisplayName);
    EXPECT_EQ(a.channelDisplayName, b.channelDisplayName);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.size, b.size);
    ASSERT_EQ(a.knobs.size(), b.knobs.size());
    for (size_t i = 0; i < a.knobs.size(); ++i) {
        const KnobInfo& x = a.knobs[i];
        const KnobInfo& y = b.knobs[i];
        EXPECT_EQ(x.name, y.name);
        expectSameFloats({x.defaultValue, x.displayMin, x.displayMax, x.trainLo, x.trainHi},
                         {y.defaultValue, y.displayMin, y.displayMax, y.trainLo, y.trainHi});
        EXPECT_EQ(x.unit, y.unit);
        EXPECT_EQ(x.taper, y.taper);
        EXPECT_EQ(x.label, y.label);
        EXPECT_EQ(x.shared, y.shared);
    }
    expectSameFloats({a.inputGainDb}, {b.inputGainDb});
}

void expectSameState(const PrewarmState& a, const PrewarmState& b) {
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.block, b.block);
    expectSameFloats(a.knobValues, b.knobValues);
    expectSameFloats(a.historyValues, b.historyValues);
    EXPECT_EQ(a.fusedValid, b.fusedValid);
    EXPECT_EQ(a.fusedBlock, b.fusedBlock);
    expectSameFloats(a.fusedKnobs, b.fusedKnobs);
    expectSameFloats(a.fusedSettled, b.fusedSettled);
}

// Reads eight bytes as little-endian by starting at the last one, the most significant: the bytes
// 01 02 followed by zeros give 0x0201.
std::uint64_t storedU64(const std::string& blob, size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(blob[at + static_cast<size_t>(i)]);
    return v;
}

void putU64(std::string& blob, size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) blob[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void putU32(std::string& blob, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) blob[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Writes a matching checksum over everything but the last eight bytes, which hold it. The blob
// therefore needs those eight bytes in place beforehand; hand-made blobs append zeros for them.
void reseal(std::string& blob) {
    putU64(blob, blob.size() - 8, channelBlobChecksum(blob.data(), blob.size() - 8));
}

// Offset of the payload: magic, version, S, stamp, K, key, L.
size_t payloadAt(const std::string& stamp = kStamp, const std::string& key = kKey) {
    // 28 = 8 magic + 4 version + 4 S + 4 K + 8 L; the length field L is thus the eight bytes just
    // before the payload.
    return 28 + stamp.size() + key.size();
}

bool read(const std::string& blob, std::string* error, bool present[2] = nullptr, ModelInfo* models = nullptr,
          PrewarmState* states = nullptr, const std::string& key = kKey, const std::string& stamp = kStamp) {
    bool p[2];
    ModelInfo m[2];
    PrewarmState s[2];
    return readChannelBlob(blob, key, stamp, present ? present : p, models ? models : m, states ? states : s, error);
}

TEST(ChannelBlob, LayoutAndChecksumAreFixed) {
    // FNV-1a 64 with this offset basis: the empty input gives the basis,
    // one byte one round.
    EXPECT_EQ(channelBlobChecksum("", 0), 0x14650fb0739d0383ull);
    // A round is an xor with the byte, then a multiplication by the prime, wrapping at 64 bits.
    EXPECT_EQ(channelBlobChecksum("a", 1), (0x14650fb0739d0383ull ^ 0x61u) * 0x100000001b3ull);

    const std::string blob = blobOf(true, false);
    EXPECT_EQ(blob.substr(0, 8), "VESHCHAN");
    // The eight bytes at offset 8 hold the version and the stamp length; the mask keeps the
    // version.
    EXPECT_EQ(storedU64(blob, 8) & 0xffffffffu, 1u);
    EXPECT_EQ(blob.substr(16, kStamp.size()), kStamp);
    EXPECT_EQ(blob.substr(20 + kStamp.size(), kKey.size()), kKey);
    // L follows the key: 16 for magic, version and S, then the stamp, 4 for K, then the key.
    const std::uint64_t payload = storedU64(blob, 20 + kStamp.size() + kKey.size());
    EXPECT_EQ(blob.size(), 36 + kStamp.size() + kKey.size() + payload);
    EXPECT_EQ(storedU64(blob, blob.size() - 8), channelBlobChecksum(blob.data(), blob.size() - 8));
}

TEST(ChannelBlob, RoundTripRestoresEveryFieldExactly) {
    struct Case {
        bool eco, hq;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        // The outputs start out wrong, the flags inverted and a stale name in the first model, so
        // the test passes only if the reader sets both flags and resets a model that is absent.
        bool present[2] = {!c.eco, !c.hq};
        ModelInfo models[2];
        models[0].channelId = "stale";
        PrewarmState states[2];
        std::string error = "untouched";
        ASSERT_TRUE(read(blobOf(c.eco, c.hq), &error, present, models, states)) << error;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(present[0], c.eco);
        EXPECT_EQ(present[1], c.hq);
        const ModelInfo expected[2] = {sampleModel("eco"), sampleModel("hq")};
        const PrewarmState expectedStates[2] = {sampleState(0.125f), sampleState(-3.5f)};
        for (int i = 0; i < 2; ++i) {
            const bool here = i == 0 ? c.eco : c.hq;
            expectSameModel(models[i], here ? expected[i] : ModelInfo{});
            expectSameState(states[i], here ? expectedStates[i] : PrewarmState{});
        }
    }
}

TEST(ChannelBlob, EveryByteAfterTheMagicIsCovered) {
    const std::string good = blobOf(true, true);
    // Starts after the magic, whose damage is reported as another error. The last eight bytes are
    // included: a changed checksum no longer matches either.
    for (size_t i = 8; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        std::string error;
        ASSERT_FALSE(read(bad, &error)) << "byte " << i;
        ASSERT_EQ(error, "channel cache: damaged (checksum)") << "byte " << i;
    }
}

TEST(ChannelBlob, RefusesDamagedOrForeignBlobs) {
    const std::string good = blobOf(true, true);
    const size_t lAt = payloadAt() - 8;
    struct Case {
        const char* what;
        std::function<std::string()> make;
        std::string key;
        std::string stamp;
        std::string error;
    };
    const Case cases[] = {
        {"empty", [] { return std::string(); }, kKey, kStamp, "not a channel blob"},
        {"19 bytes", [&] { return good.substr(0, 19); }, kKey, kStamp, "not a channel blob"},
        {"wrong magic", [&] { std::string b = good; b[3] = 'X'; reseal(b); return b; }, kKey, kStamp,
         "not a channel blob"},
        {"cut short", [&] { return good.substr(0, good.size() - 5); }, kKey, kStamp, "damaged (checksum)"},
        {"wrong version", [&] { std::string b = good; putU32(b, 8, 2); reseal(b); return b; }, kKey, kStamp,
         "format 2, this engine reads 1"},
        {"20 bytes of version 1",
         [] {
             // 8 magic + 4 version + 8 checksum is 20 bytes, just enough to get as far as the
             // stamp; there is none, so the brackets in the message are empty.
             std::string b = "VESHCHAN";
             b += std::string("\x01\0\0\0", 4) + std::string(8, '\0');
             reseal(b);
             return b;
         },
         kKey, kStamp, "made by another engine build ()"},
        {"other build", [&] { return good; }, kKey, kStamp + "(not on this CPU)",
         "made by another engine build (" + kStamp + ")"},
        {"reader without stamp", [&] { return good; }, kKey, "", "made by another engine build (" + kStamp + ")"},
        {"other key", [&] { return good; }, "amp-2", kStamp, "made for other models (key " + kKey + ")"},
        {"extra byte before the checksum",
         [&] { std::string b = good; b.insert(b.size() - 8, 1, '\0'); reseal(b); return b; }, kKey, kStamp,
         "truncated"},
        {"payload cut, length kept consistent",
         [&] {
             // Forty bytes cover the flag (1), the path (4 + 23) and the version (4 + 5), 37 in
             // all, and end inside the length of the configuration text.
             std::string b = good.substr(0, payloadAt() + 40) + std::string(8, '\0');
             putU64(b, lAt, 40);
             reseal(b);
             return b;
         },
         kKey, kStamp, "damaged (truncated)"},
        {"17 knobs",
         [&] {
             // The eco record's knob count: find it behind the fixed fields.
             std::string b = good;
             const ModelInfo m = sampleModel("eco");
             const std::string config = m.config.dump();
             // One byte for the eco flag, then the fields in stored order: strings and the
             // configuration text take a 4-byte length plus their bytes, the weights an 8-byte
             // count plus 4 each. The bare 8 is the sample rate and the bare 4 the order.
             const size_t at = payloadAt() + 1 + (4 + m.path.string().size()) + (4 + m.version.size()) +
                               (4 + config.size()) + (8 + 4 * m.weights.size()) + 8 +
                               (4 + m.channelId.size()) + (4 + m.displayName.size()) + (4 + m.ampId.size()) +
                               (4 + m.ampDisplayName.size()) + (4 + m.channelDisplayName.size()) + 4 +
                               (4 + m.size.size());
             // Two knobs, gain and tone; a mismatch means the offset above no longer fits the
             // layout and the edit below would hit another field.
             EXPECT_EQ(static_cast<unsigned char>(b[at]), 2u) << "knob count offset";
             putU32(b, at, 17);
             reseal(b);
             return b;
         },
         kKey, kStamp, "damaged (knob count)"},
        {"no model",
         [&] {
             // Two zero flags, eco and hq both absent, in a payload of consistent length 2: well
             // formed but without content.
             std::string b = good.substr(0, payloadAt()) + std::string(2, '\0') + std::string(8, '\0');
             putU64(b, lAt, 2);
             reseal(b);
             return b;
         },
         kKey, kStamp, "no model"},
        {"trailing byte after both models",
         [&] {
             std::string b = good;
             b.insert(b.size() - 8, 1, '\0');
             // With L raised too, the sizes agree and the extra byte is what remains after both
             // records have been read.
             putU64(b, lAt, storedU64(good, lAt) + 1);
             reseal(b);
             return b;
         },
         kKey, kStamp, "damaged (length)"},
        {"only the eco flag",
         [&] {
             // The payload ends after the eco flag, so the hq flag is missing.
             std::string b = good.substr(0, payloadAt()) + std::string(1, '\0') + std::string(8, '\0');
             putU64(b, lAt, 1);
             reseal(b);
             return b;
         },
         kKey, kStamp, "damaged (length)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(read(c.make(), &error, nullptr, nullptr, nullptr, c.key, c.stamp)) << c.what;
        EXPECT_EQ(error, "channel cache: " + c.error) << c.what;
        EXPECT_FALSE(read(c.make(), nullptr, nullptr, nullptr, nullptr, c.key, c.stamp)) << c.what;
    }
}

TEST(ChannelBlob, RecordContentErrorsAreDamage) {
    // A path that is not UTF-8 and a configuration that is not JSON are both
    // caught by the record reader after the checksum passed.
    struct Case {
        const char* what;
        std::function<void(ModelInfo&)> edit;
        const char* prefix;
    };
    // In UTF-8 the byte E9 opens a three-byte sequence, which the following dot breaks; C0 AF is a
    // two-byte spelling of the slash 2F, and such overlong forms are invalid.
    const Case cases[] = {
        {"latin-1 path", [](ModelInfo& m) { m.path = std::string("amp\xe9.nam"); }, "damaged (path is not valid UTF-8)"},
        {"overlong slash", [](ModelInfo& m) { m.path = std::string("a\xc0\xaf" "b"); }, "damaged (path is not valid UTF-8)"},
    };
    for (const Case& c : cases) {
        ModelInfo m = sampleModel("eco");
        c.edit(m);
        const PrewarmState s = sampleState(1.0f);
        const bool present[2] = {true, false};
        const ModelInfo* models[2] = {&m, nullptr};
        const PrewarmState* states[2] = {&s, nullptr};
        std::string error;
        EXPECT_FALSE(read(writeChannelBlob(present, models, states, kKey, kStamp), &error)) << c.what;
        EXPECT_EQ(error, std::string("channel cache: ") + c.prefix) << c.what;
    }

    // Configuration text replaced by something that does not parse.
    std::string b = blobOf(true, false);
    const ModelInfo m = sampleModel("eco");
    const size_t configAt = payloadAt() + 1 + (4 + m.path.string().size()) + (4 + m.version.size()) + 4;
    ASSERT_EQ(b[configAt], '{');
    // The length stays the same and the text now opens an array, in which the colon after the
    // first key is a syntax error.
    b[configAt] = '[';
    reseal(b);
    std::string error;
    EXPECT_FALSE(read(b, &error));
    EXPECT_EQ(error.rfind("channel cache: damaged (", 0), 0u) << error;
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
}

TEST(ChannelBlob, CursorFailsStickily) {
    const char bytes[] = {1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    // The bytes are a 32-bit 1 and a 64-bit 9 in little-endian order; nine floats would need 36
    // bytes more.
    BlobCursor c(bytes, bytes + sizeof bytes);
    EXPECT_EQ(c.u32(), 1u);
    // A float list of 9 does not fit in the 8 bytes left; nothing is read
    // after that, not even what would fit.
    EXPECT_TRUE(c.floats().empty());
    EXPECT_TRUE(c.failed());
    // A failed cursor reports nothing left and hands out zeros, so a reader can go on through its
    // fields and check failed() afterwards.
    EXPECT_EQ(c.u32(), 0u);
    EXPECT_EQ(c.remaining(), 0u);
}

}  // namespace
}  // namespace vesh
