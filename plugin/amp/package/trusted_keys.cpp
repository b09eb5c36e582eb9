/*
 * Copies the configure-time key table into a KeyRing and finds keys in a ring by their id. The
 * built-in ring is made on the first builtinKeyRing call and is const from then on, so pointers
 * that find returns into it stay good until static destruction.
 */
#include "plugin/amp/package/trusted_keys.h"

#include <algorithm>

// Generated at configure time from the VESH_TRUSTED_KEYS cache variable.
#include "vesh_trusted_keys.h"

namespace OlvarenVesh::veshamp {

namespace {

struct TrustedKeyEntry {
    const char* keyId;
    uint8_t publicKey[32];
};

#if VESH_TRUSTED_KEY_COUNT > 0
constexpr TrustedKeyEntry kTrustedKeys[] = VESH_TRUSTED_KEY_TABLE;
#endif

KeyRing makeBuiltinRing() {
    KeyRing ring;
#if VESH_TRUSTED_KEY_COUNT > 0
    for (const auto& entry : kTrustedKeys) {
        SigningKey key;
        key.keyId = entry.keyId;
        std::copy(std::begin(entry.publicKey), std::end(entry.publicKey), key.publicKey.begin());
        ring.keys.push_back(std::move(key));
    }
#endif
    return ring;
}

}  // namespace

bool isKeyIdText(std::string_view text) {
    if (text.empty() || text.size() > 63 || text.front() == '-') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// Returns a pointer into `keys`, so adding to or destroying this ring can leave it dangling.
const SigningKey* KeyRing::find(std::string_view keyId) const {
    for (const auto& key : keys)
        if (key.keyId == keyId) return &key;
    return nullptr;
}

const KeyRing& builtinKeyRing() {
    // Initialization of a local static is thread-safe: concurrent first callers wait for one
    // build.
    static const KeyRing ring = makeBuiltinRing();
    return ring;
}

}  // namespace OlvarenVesh::veshamp
