#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/model_info.h"
#include "engine/model/prewarm_state.h"

namespace vesh {

// A channel blob: one prepared engine channel (the eco and hq model records
// with their prewarmed states) as bytes, bound to an engine stamp and a
// caller's key. Little-endian throughout:
//   "VESHCHAN", u32 version, u32 S, stamp, u32 K, key, u64 L, payload,
//   u64 FNV-1a checksum of every byte before it.
// The checksum only detects damage; the stamp and key decide whether a blob
// may be used at all.
inline constexpr char kChannelBlobMagic[8] = {'V', 'E', 'S', 'H', 'C', 'H', 'A', 'N'};
inline constexpr std::uint32_t kChannelBlobVersion = 1;
inline constexpr std::size_t kChannelBlobMaxKnobs = 16;

// FNV-1a 64 over n bytes.
std::uint64_t channelBlobChecksum(const char* data, std::size_t n);

// Bounds-checked reads over [begin, end) of a blob. A read that does not fit
// marks the cursor failed and yields 0 or empty, and so does every later one.
class BlobCursor {
public:
    BlobCursor(const char* begin, const char* end) : pos_(begin), end_(end) {}

    std::uint32_t u32();
    std::int32_t i32();
    std::uint64_t u64();
    float f32();
    double f64();
    bool flag();
    std::string text();
    std::vector<float> floats();

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    std::size_t remaining() const { return failed_ ? 0 : static_cast<std::size_t>(end_ - pos_); }

private:
    bool take(std::size_t n, const char** at);

    const char* pos_;
    const char* end_;
    bool failed_ = false;
};

// Appends one model record and its state record.
void writeModelRecord(std::string& blob, const ModelInfo& info, const PrewarmState& state);

// The whole blob; only the present entries are read. Never fails.
std::string writeChannelBlob(const bool present[2], const ModelInfo* const models[2],
                             const PrewarmState* const states[2], const std::string& key, const std::string& stamp);

// Reads one model record and its state record. Throws std::runtime_error
// "truncated" or "knob count", or the message of a text that is not UTF-8 or
// a configuration that does not parse.
void readModelRecord(BlobCursor& cursor, ModelInfo* info, PrewarmState* state);

// Checks and reads a blob written for `key` by the build with `stamp`. On
// success present[] says which models were stored; absent ones are fresh
// records. Every failure is false with one "channel cache: " message; the
// outputs may then be partly filled. Never throws.
bool readChannelBlob(const std::string& blob, const std::string& key, const std::string& stamp, bool present[2],
                     ModelInfo models[2], PrewarmState states[2], std::string* error);

// Writes "channel cache: " + message when error is not null; returns false.
bool channelCacheError(std::string* error, const std::string& message);

}  // namespace vesh
