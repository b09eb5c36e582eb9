#include "plugin/controller/processor_state_reader.h"

#include <vector>

#include "sdk/vst3/helpers/bstreamer.h"

namespace OlvarenVesh {

using namespace Steinberg;

namespace {

constexpr int32 magic(const char (&c)[5]) {
    return static_cast<int32>((static_cast<uint32>(static_cast<unsigned char>(c[0])) << 24) |
                              (static_cast<uint32>(static_cast<unsigned char>(c[1])) << 16) |
                              (static_cast<uint32>(static_cast<unsigned char>(c[2])) << 8) |
                              static_cast<uint32>(static_cast<unsigned char>(c[3])));
}

bool readText(IBStreamer& in, std::uint32_t limit, std::string& text) {
    uint32 count = 0;
    if (!in.readInt32u(count) || count > limit) return false;
    text.assign(count, '\0');
    return count == 0 || in.readRaw(text.data(), static_cast<TSize>(count)) == static_cast<TSize>(count);
}

// Stream order of the values; older versions hold a prefix of it.
std::vector<int> streamOrder() {
    std::vector<int> ids = {200, 201, 202, 203};
    for (int id = 300; id <= 309; ++id) ids.push_back(id);
    ids.insert(ids.end(), {400, 401, 402, 900});
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j <= 8; ++j) ids.push_back(1000 + 16 * k + j);
    ids.insert(ids.end(), {403, 404, 405});
    for (int id = 310; id <= 317; ++id) ids.push_back(id);
    for (int id = 406; id <= 421; ++id) ids.push_back(id);
    for (int id = 318; id <= 326; ++id) ids.push_back(id);
    ids.insert(ids.end(), {422, 423, 424, 327});
    for (int s = 0; s < 8; ++s)
        for (int j = 0; j <= 8; ++j) ids.push_back(500 + 16 * s + j);
    ids.insert(ids.end(), {425, 426});
    return ids;
}

}  // namespace

bool readProcessorStateHead(IBStream* stream, ProcessorStateHead& head) {
    if (!stream) return false;
    IBStreamer in(stream, kLittleEndian);
    int32 value = 0;
    if (!in.readInt32(value) || value != magic("OVR1")) return false;
    int32 version = 0;
    if (!in.readInt32(version)) return false;
    ProcessorStateHead h;
    h.version = version;
    const int v = version < 1 ? 1 : version;
    if (!readText(in, 256, h.ampChannelId)) return false;
    if (v >= 2 && !readText(in, 4096, h.userIrPaths[0])) return false;
    if (v >= 3 && !readText(in, 1048576, h.ampMemory)) return false;
    if (v >= 5 && !readText(in, 1048576, h.ampStateJson)) return false;
    if (v >= 6 && (!readText(in, 4096, h.userIrPaths[1]) || !readText(in, 4096, h.userIrPaths[2]))) return false;
    head = std::move(h);
    return true;
}

int processorStateValueCount(int version) {
    if (version >= 9) return 204;
    return version == 8 ? 202 : 129;
}

void readProcessorStateValues(IBStream* stream, int count, const std::function<void(int, float)>& set) {
    IBStreamer in(stream, kLittleEndian);
    static const std::vector<int> order = streamOrder();
    for (int i = 0; i < count && i < static_cast<int>(order.size()); ++i) {
        float value = 0.0f;
        if (in.readFloat(value)) set(order[static_cast<std::size_t>(i)], value);
    }
}

nlohmann::json readProcessorStateTail(IBStream* stream, int version) {
    if (version < 7) return nullptr;
    IBStreamer in(stream, kLittleEndian);
    int32 value = 0;
    if (!in.readInt32(value) || value != magic("OVRL")) return nullptr;
    int32 length = 0;
    if (!in.readInt32(length) || length < 1 || length > 1048576) return nullptr;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (in.readRaw(text.data(), length) != length) return nullptr;
    nlohmann::json tail = nlohmann::json::parse(text, nullptr, false, false);
    return tail.is_object() ? tail : nlohmann::json(nullptr);
}

}  // namespace OlvarenVesh
