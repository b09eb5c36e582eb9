/*
 * Turns one prepared channel into a byte string and back. writeChannelBlob() builds the payload
 * first, because its length is stored ahead of it, then frames it and appends a checksum.
 * readChannelBlob() checks magic, checksum, version, stamp, key and payload length in that order
 * before it reads any model record through a BlobCursor. Fields carry no tags, so writer and
 * reader must handle the same fields in the same order and width; changing the layout means
 * changing both sides and kChannelBlobVersion.
 */
#include "engine/amp/channel_blob.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sdk/nam/json_depth.h"

namespace vesh {

namespace {

constexpr std::uint64_t kFnvOffset = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Magic, version, S, K, L and the checksum.
constexpr std::size_t kFixedBytes = 36;
// Magic (8), version (4) and checksum (8): enough for the checksum and version reads to stay in
// bounds. Shorter bodies are caught by the cursor.
constexpr std::size_t kMinBlobBytes = 20;

template <typename T>
void putLe(std::string& out, T value) {
    // The copy has to land in the low bytes of v, which holds on a little-endian host. The 32-bit
    // value 0x01020304 is then written as 04 03 02 01.
    std::uint64_t v = 0;
    std::memcpy(&v, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

void putU32(std::string& out, std::uint32_t v) { putLe(out, v); }
void putU64(std::string& out, std::uint64_t v) { putLe(out, v); }
void putI32(std::string& out, std::int32_t v) { putLe(out, v); }
void putF32(std::string& out, float v) { putLe(out, v); }
void putF64(std::string& out, double v) { putLe(out, v); }
void putFlag(std::string& out, bool v) { out.push_back(v ? 1 : 0); }

void putText(std::string& out, const std::string& s) {
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

void putFloats(std::string& out, const std::vector<float>& v) {
    putU64(out, v.size());
    for (float f : v) putF32(out, f);
}

template <typename T>
T getLe(const char* p) {
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended over the
    // higher ones.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    T out;
    std::memcpy(&out, &v, sizeof(T));
    return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p;
        int extra = 0;
        unsigned min = 0, cp = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1, min = 0x80, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, min = 0x800, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its extra bytes must all fit: a two-byte character with one byte left
        // gives 1 <= 1 and is refused.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // C3 A9 decodes to (3 << 6) | 0x29 = 0xE9 and passes. C0 80 decodes to 0, below the
        // two-byte minimum of 0x80, and is refused as overlong.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        p += extra + 1;
    }
    return true;
}

// Written in full even when the valid flags are false, since the reader expects each field.
void writeStateRecord(std::string& out, const PrewarmState& s) {
    putFlag(out, s.valid);
    putI32(out, s.block);
    putFloats(out, s.knobValues);
    putFloats(out, s.historyValues);
    putFlag(out, s.fusedValid);
    putI32(out, s.fusedBlock);
    putFloats(out, s.fusedKnobs);
    putFloats(out, s.fusedSettled);
}

}  // namespace

std::uint64_t channelBlobChecksum(const char* data, std::size_t n) {
    std::uint64_t h = kFnvOffset;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= kFnvPrime;
    }
    return h;
}

// Compares n with the bytes left instead of forming pos_ + n, which a huge length could push past
// the end. A failed read leaves pos_ where it was.
bool BlobCursor::take(std::size_t n, const char** at) {
    if (failed_ || static_cast<std::size_t>(end_ - pos_) < n) {
        failed_ = true;
        return false;
    }
    *at = pos_;
    pos_ += n;
    return true;
}

std::uint32_t BlobCursor::u32() {
    const char* p = nullptr;
    return take(4, &p) ? getLe<std::uint32_t>(p) : 0;
}

std::int32_t BlobCursor::i32() {
    const char* p = nullptr;
    return take(4, &p) ? getLe<std::int32_t>(p) : 0;
}

std::uint64_t BlobCursor::u64() {
    const char* p = nullptr;
    return take(8, &p) ? getLe<std::uint64_t>(p) : 0;
}

float BlobCursor::f32() {
    const char* p = nullptr;
    return take(4, &p) ? getLe<float>(p) : 0.0f;
}

double BlobCursor::f64() {
    const char* p = nullptr;
    return take(8, &p) ? getLe<double>(p) : 0.0;
}

bool BlobCursor::flag() {
    const char* p = nullptr;
    return take(1, &p) ? *p != 0 : false;
}

// take() checks the length before the string is built, so a damaged length can't cause a large
// allocation.
std::string BlobCursor::text() {
    const std::uint32_t n = u32();
    const char* p = nullptr;
    if (!take(n, &p)) return {};
    return std::string(p, n);
}

std::vector<float> BlobCursor::floats() {
    const std::uint64_t n = u64();
    // Check the count against what is left before allocating for it.
    if (failed_ || n > remaining() / 4) {
        failed_ = true;
        return {};
    }
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& f : v) f = f32();
    return v;
}

void writeModelRecord(std::string& out, const ModelInfo& m, const PrewarmState& state) {
    const std::u8string path = m.path.u8string();
    putText(out, std::string(path.begin(), path.end()));
    putText(out, m.version);
    // With the replace handler, invalid UTF-8 in the configuration becomes a replacement
    // character; the default handler would throw.
    putText(out, m.config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    putFloats(out, m.weights);
    putF64(out, m.sampleRate);
    for (const std::string* s : {&m.channelId, &m.displayName, &m.ampId, &m.ampDisplayName, &m.channelDisplayName})
        putText(out, *s);
    putI32(out, m.order);
    putText(out, m.size);
    putU32(out, static_cast<std::uint32_t>(m.knobs.size()));
    for (const KnobInfo& k : m.knobs) {
        putText(out, k.name);
        putF32(out, k.defaultValue);
        putF32(out, k.displayMin);
        putF32(out, k.displayMax);
        putText(out, k.unit);
        putText(out, k.taper);
        putText(out, k.label);
        putFlag(out, k.shared);
        putF32(out, k.trainLo);
        putF32(out, k.trainHi);
    }
    putF32(out, m.inputGainDb);
    writeStateRecord(out, state);
}

// An absent model takes a single zero byte, and its models and states pointers are not touched, so
// they may be null.
std::string writeChannelBlob(const bool present[2], const ModelInfo* const models[2],
                             const PrewarmState* const states[2], const std::string& key, const std::string& stamp) {
    std::string payload;
    for (int i = 0; i < 2; ++i) {
        putFlag(payload, present[i]);
        if (present[i]) writeModelRecord(payload, *models[i], *states[i]);
    }
    std::string blob(kChannelBlobMagic, sizeof kChannelBlobMagic);
    blob.reserve(kFixedBytes + stamp.size() + key.size() + payload.size());
    putU32(blob, kChannelBlobVersion);
    putText(blob, stamp);
    putText(blob, key);
    putU64(blob, payload.size());
    blob += payload;
    // The checksum is computed before putU64() appends it, so it doesn't cover itself.
    putU64(blob, channelBlobChecksum(blob.data(), blob.size()));
    return blob;
}

// Strings read past the end come back empty and pass the UTF-8 test, so truncation shows up at the
// failed() checks further down.
void readModelRecord(BlobCursor& c, ModelInfo* m, PrewarmState* s) {
    const std::string path = c.text();
    if (!validUtf8(path)) throw std::runtime_error("path is not valid UTF-8");
    m->path = std::filesystem::path(std::u8string(path.begin(), path.end()));
    m->version = c.text();
    const std::string config = c.text();
    m->weights = c.floats();
    m->sampleRate = c.f64();
    for (std::string* t : {&m->channelId, &m->displayName, &m->ampId, &m->ampDisplayName, &m->channelDisplayName})
        *t = c.text();
    m->order = c.i32();
    m->size = c.text();
    const std::uint32_t knobCount = c.u32();
    // A failed cursor gives a knob count of 0, which would pass the limit below, so truncation is
    // tested first.
    if (c.failed()) throw std::runtime_error("truncated");
    // Limits the allocation that follows, as the count comes straight from the blob.
    if (knobCount > kChannelBlobMaxKnobs) throw std::runtime_error("knob count");
    m->knobs.assign(knobCount, KnobInfo{});
    for (KnobInfo& k : m->knobs) {
        k.name = c.text();
        k.defaultValue = c.f32();
        k.displayMin = c.f32();
        k.displayMax = c.f32();
        k.unit = c.text();
        k.taper = c.text();
        k.label = c.text();
        k.shared = c.flag();
        k.trainLo = c.f32();
        k.trainHi = c.f32();
    }
    m->inputGainDb = c.f32();

    s->valid = c.flag();
    s->block = c.i32();
    s->knobValues = c.floats();
    s->historyValues = c.floats();
    s->fusedValid = c.flag();
    s->fusedBlock = c.i32();
    s->fusedKnobs = c.floats();
    s->fusedSettled = c.floats();
    if (c.failed()) throw std::runtime_error("truncated");

    // Parsed after the last truncation check, so a record that was cut short is reported as
    // truncated and not as bad JSON.
    std::string why;
    if (!nam::parseJsonDepthLimited(config, m->config, why)) throw std::runtime_error(why);
}

bool channelCacheError(std::string* error, const std::string& message) {
    if (error) *error = "channel cache: " + message;
    return false;
}

bool readChannelBlob(const std::string& blob, const std::string& key, const std::string& stamp, bool present[2],
                     ModelInfo models[2], PrewarmState states[2], std::string* error) {
    try {
        const std::size_t total = blob.size();
        if (total < kMinBlobBytes || std::memcmp(blob.data(), kChannelBlobMagic, sizeof kChannelBlobMagic) != 0)
            return channelCacheError(error, "not a channel blob");
        const char* data = blob.data();
        // Comes before any length in the blob is used, so ordinary damage ends here.
        if (getLe<std::uint64_t>(data + total - 8) != channelBlobChecksum(data, total - 8))
            return channelCacheError(error, "damaged (checksum)");

        // The range leaves out the magic and the trailing checksum, so remaining() reaches 0
        // exactly at the end of the payload.
        BlobCursor c(data + sizeof kChannelBlobMagic, data + total - 8);
        const std::uint32_t version = c.u32();
        if (version != kChannelBlobVersion)
            return channelCacheError(error, "format " + std::to_string(version) + ", this engine reads " +
                                                std::to_string(kChannelBlobVersion));
        const std::string storedStamp = c.text();
        // An empty stamp from the caller matches no blob, not even one stored with an empty stamp.
        if (c.failed() || stamp.empty() || storedStamp != stamp)
            return channelCacheError(error, "made by another engine build (" + storedStamp + ")");
        const std::string storedKey = c.text();
        if (c.failed() || storedKey != key)
            return channelCacheError(error, "made for other models (key " + storedKey + ")");
        const std::uint64_t payload = c.u64();
        // With a 10-byte stamp, a 6-byte key and 1052 bytes in total, the payload must be 1052 -
        // 36 - 10 - 6 = 1000. The subtraction can't wrap, because the cursor has already read all
        // those parts.
        if (c.failed() || payload != total - kFixedBytes - storedStamp.size() - storedKey.size())
            return channelCacheError(error, "truncated");

        // Both entries are cleared before either is read, so a throw in the first record leaves no
        // old data in the second.
        for (int i = 0; i < 2; ++i) {
            present[i] = false;
            models[i] = ModelInfo{};
            states[i] = PrewarmState{};
        }
        for (int i = 0; i < 2; ++i) {
            if (c.remaining() == 0) {
                // Each entry needs at least its flag byte, so running out here is an error and not
                // an absent model.
                c.fail();
                continue;
            }
            present[i] = c.flag();
            if (present[i]) readModelRecord(c, &models[i], &states[i]);
        }
        // Bytes left over after the second entry are refused as well.
        if (c.failed() || c.remaining() != 0) return channelCacheError(error, "damaged (length)");
        if (!present[0] && !present[1]) return channelCacheError(error, "no model");
        return true;
    } catch (const std::exception& e) {
        // Catches what readModelRecord() throws, and failed allocations too, which keeps
        // exceptions from reaching the caller.
        return channelCacheError(error, std::string("damaged (") + e.what() + ")");
    }
}

}  // namespace vesh
