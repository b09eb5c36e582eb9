/*
 * Carries remembered knob values between sender and receiver as JSON, keyed by channel id. The
 * reader checks the outer shape before it writes to memory, then handles each channel on its own,
 * so one bad entry does not stop the rest.
 */
#include "plugin/amp/params/amp_memory_message.h"

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

using nlohmann::json;

std::string writeAmpMemoryMessage(const std::map<std::string, std::array<float, kAmpSlotKnobs>>& channels,
                                  const std::string& target) {
    json list = json::object();
    for (const auto& [id, values] : channels) list[id] = values;
    // With the replace handler, invalid UTF-8 in an id becomes a replacement character; the
    // default handler would throw.
    return json{{"channels", std::move(list)}, {"target", target}}.dump(-1, ' ', false,
                                                                        json::error_handler_t::replace);
}

bool applyAmpMemoryMessage(const AmpParamModel& model, std::string_view text, int currentSlot,
                           AmpMemory& memory, std::string* target) {
    // Exceptions are off: malformed text gives a discarded value, which fails the is_object test.
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return false;
    const auto channels = doc.find("channels");
    if (channels == doc.end() || !channels->is_object()) return false;
    if (target) {
        const auto t = doc.find("target");
        *target = t != doc.end() && t->is_string() ? t->get<std::string>() : std::string();
    }
    for (const auto& [id, values] : channels->items()) {
        const int slot = model.slotIndexById(id);
        if (slot < 0 || slot == currentSlot || !values.is_array() || values.size() < kAmpSlotKnobs) continue;
        for (int k = 0; k < kAmpSlotKnobs; ++k) {
            const json& v = values[static_cast<std::size_t>(k)];
            setSlotKnob(memory, slot, k, v.is_number() ? v.get<float>() : 0.5f);
        }
    }
    return true;
}

}  // namespace OlvarenVesh
