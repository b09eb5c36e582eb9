// Feeds arbitrary text to the MIDI map reader. Whatever it accepts must
// hold the map's invariants, and the document written from it must read
// back to the same document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugin/midi/midi_map_json.h"

using namespace OlvarenVesh;

namespace {

void checkInvariants(const midi::Map& map) {
    // Action and slot numbers start at 1, so the extra element makes the highest number a valid
    // index.
    bool actions[kMidiActionCount + 1] = {};
    bool slots[kMidiCurveSlotCount + 1] = {};
    for (size_t i = 0; i < map.mappings.size(); ++i) {
        const auto& m = map.mappings[i];
        if (!isValidMidiSource(m.source)) __builtin_trap();
        // Comparing with the earlier mappings only still covers each pair once.
        for (size_t j = 0; j < i; ++j)
            if (map.mappings[j].source == m.source) __builtin_trap();
        if (usesActionNumber(m.kind)) {
            // The range tests come first so that the lookup in actions cannot run outside the
            // array.
            if (m.action < 1 || m.action > kMidiActionCount || actions[m.action]) __builtin_trap();
            actions[m.action] = true;
        } else if (m.action != 0) {
            __builtin_trap();
        }
        if (m.hasCurve()) {
            // Proxy 0 is allowed for more than one curve mapping: slots[0] gets set below, but the
            // duplicate test skips it. A number above 0 may appear once.
            if (m.proxy < 0 || m.proxy > kMidiCurveSlotCount) __builtin_trap();
            if (m.proxy > 0 && slots[m.proxy]) __builtin_trap();
            slots[m.proxy] = true;
        } else if (m.proxy != 0) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // With exceptions off, malformed text comes back as a discarded value and not as a throw.
    const auto document = nlohmann::json::parse(text, nullptr, false, false);
    if (document.is_discarded()) return 0;

    const midi::Map map = parseMidiMap(document);
    checkInvariants(map);
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    const auto written = midiMapToJson(map).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);

    const auto again = nlohmann::json::parse(written, nullptr, false, false);
    if (again.is_discarded()) __builtin_trap();
    const midi::Map reread = parseMidiMap(again);
    checkInvariants(reread);
    // The comparison is between the two written texts, not with the input, which may hold content
    // the reader does not keep.
    if (midiMapToJson(reread).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) != written)
        __builtin_trap();
    return 0;
}
