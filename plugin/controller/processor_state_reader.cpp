/*
 * Reads the controller's share of a little-endian processor state: first the head texts, later the
 * JSON tail. Both readers work on the same stream, so its position links them, and the values that
 * lie between head and tail are the caller's to read. The caller has to take exactly
 * processorStateValueCount(version) of them, or the tail magic is looked for in the wrong place.
 */
#include "plugin/controller/processor_state_reader.h"

#include "plugin/core/json_limits.h"
#include "plugin/processor/state_stream_order.h"
#include "sdk/vst3/helpers/bstreamer.h"

namespace OlvarenVesh {

using namespace Steinberg;

namespace {

// The count is compared with the limit before the string is sized, so a damaged length cannot ask
// for a huge buffer. A count of 0 succeeds without a read.
bool readText(IBStreamer& in, std::uint32_t limit, std::string& text) {
    uint32 count = 0;
    if (!in.readInt32u(count) || count > limit) return false;
    text.assign(count, '\0');
    return count == 0 || in.readRaw(text.data(), static_cast<TSize>(count)) == static_cast<TSize>(count);
}

}  // namespace

bool readProcessorStateHead(IBStream* stream, ProcessorStateHead& head) {
    if (!stream) return false;
    IBStreamer in(stream, kLittleEndian);
    int32 value = 0;
    if (!in.readInt32(value) || value != kStateMagic) return false;
    int32 version = 0;
    if (!in.readInt32(version)) return false;
    ProcessorStateHead h;
    h.version = version;
    const int v = version < 1 ? 1 : version;
    // The order of these reads is the stream's layout. Version 6 put its two extra paths behind
    // the JSON text, away from the first path.
    if (!readText(in, kStateChannelIdLimit, h.ampChannelId)) return false;
    if (v >= 2 && !readText(in, kStatePathLimit, h.userIrPaths[0])) return false;
    if (v >= 3 && !readText(in, kStateBlobLimit, h.ampMemory)) return false;
    if (v >= 5 && !readText(in, kStateBlobLimit, h.ampStateJson)) return false;
    if (v >= 6 && (!readText(in, kStatePathLimit, h.userIrPaths[1]) || !readText(in, kStatePathLimit, h.userIrPaths[2]))) return false;
    // Assigned only after the last read, so a failure leaves the caller's head untouched.
    head = std::move(h);
    return true;
}

int processorStateValueCount(int version) {
    // The deductions add up: version 8 lacks 2 values (204 - 2 = 202), version 7 and older lack
    // both groups (204 - 73 - 2 = 129).
    int count = kStateValueCount;
    if (version < 8) count -= 73;  // the capture chain's ids came with version 8
    if (version < 9) count -= 2;   // the microphone selectors with version 9
    return count;
}

nlohmann::json readProcessorStateTail(IBStream* stream, int version) {
    if (version < 7) return nullptr;
    IBStreamer in(stream, kLittleEndian);
    int32 value = 0;
    if (!in.readInt32(value) || value != kStateTailMagic) return nullptr;
    int32 length = 0;
    if (!in.readInt32(length) || length < 1 || static_cast<std::uint32_t>(length) > kStateBlobLimit) return nullptr;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (in.readRaw(text.data(), length) != length) return nullptr;
    nlohmann::json tail = parseJsonLimited(text);
    return tail.is_object() ? tail : nlohmann::json(nullptr);
}

}  // namespace OlvarenVesh
