/*
 * Converts the MIDI map to and from its JSON document. Reading takes each entry apart into source,
 * target, response and pool numbers, keeps object entries it cannot read, and then settles
 * duplicate or missing numbers across the whole list. Each mapping also keeps the entry it was
 * read from, and writing starts from that copy, so members unknown to this code survive a load and
 * a save. The same JSON form decides whether two maps are equal.
 */
#include "plugin/midi/midi_map_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OlvarenVesh {

namespace {

using nlohmann::json;

// The result points into the given value, so it is good only while that value lives unchanged.
// Anything but an object gives null, which lets callers pass list elements unchecked.
const json* member(const json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// Members every entry's writer owns, and those it owns only for knobs
// (elsewhere they are foreign and survive).
constexpr const char* kOwnedMembers[] = {"cc",   "aftertouch", "pitchbend", "channel", "target",
                                         "param", "slot",      "id",        "action",  "name"};
constexpr const char* kOwnedKnobMembers[] = {"min", "max", "curve", "shape", "proxy"};

// NaN is tested first because std::clamp would hand it back; infinities end at 0 or 1.
double clampedOrZero(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

// Accepts whole numbers in any JSON notation, so 5 and 5.0 both read as 5 while 5.5 and "5" fail.
// The output is written only on success, which lets callers keep a default in it.
bool jsonIntInRange(const json& value, const char* key, int low, int high, int& out) {
    const json* m = member(value, key);
    if (!m) return false;
    // Unsigned values come first because is_number_integer is true for them as well, and a value
    // above the signed 64-bit range would turn negative in that branch.
    if (m->is_number_unsigned()) {
        const auto n = m->get<std::uint64_t>();
        // A negative upper limit has to be caught before the cast, which would turn it into a huge
        // unsigned number.
        if (high < 0 || n > static_cast<std::uint64_t>(high) ||
            static_cast<std::int64_t>(n) < low)
            return false;
        out = static_cast<int>(n);
        return true;
    }
    if (m->is_number_integer()) {
        const auto n = m->get<std::int64_t>();
        if (n < low || n > high) return false;
        out = static_cast<int>(n);
        return true;
    }
    if (m->is_number_float()) {
        const double d = m->get<double>();
        // The range is checked before the cast, since converting a double that does not fit an int
        // is undefined.
        if (!std::isfinite(d) || std::floor(d) != d || d < low || d > high) return false;
        out = static_cast<int>(d);
        return true;
    }
    return false;
}

// Unlike the integer reader, this one never fails: 1.5 is clamped to 1, and a missing member or a
// string gives the fallback.
double jsonNumberMember(const json& value, const char* key, double fallback) {
    const json* m = member(value, key);
    if (!m || !m->is_number()) return fallback;
    const double d = m->get<double>();
    if (!std::isfinite(d)) return fallback;
    return std::clamp(d, 0.0, 1.0);
}

// Only a real JSON true counts; 1 and "true" read as false.
bool jsonBoolMember(const json& value, const char* key) {
    const json* m = member(value, key);
    return m && m->is_boolean() && m->get<bool>();
}

// Rounds to six decimals: 0.1234567 becomes 123456.7, then 123457, then 0.123457.
double roundMicro(double value) { return std::round(value * 1000000.0) * 0.000001; }

bool parseMidiSource(const json& entry, MidiSource& out) {
    if (!entry.is_object()) return false;
    const bool aftertouch = jsonBoolMember(entry, "aftertouch");
    const bool pitchBend = jsonBoolMember(entry, "pitchbend");
    // Presence alone counts, so an entry with both "cc": null and "pitchbend": true names two
    // sources and is refused.
    const bool hasCc = entry.contains("cc");
    if (int(aftertouch) + int(pitchBend) + int(hasCc) != 1) return false;

    MidiSource source;
    if (hasCc) {
        int number = 0;
        if (!jsonIntInRange(entry, "cc", 0, 127, number)) return false;
        source.number = number;
    } else {
        source.number = aftertouch ? kMidiAftertouch : kMidiPitchBend;
    }
    // A missing or null channel keeps the default, but one that is present and out of range
    // rejects the whole entry.
    if (const json* channel = member(entry, "channel"); channel && !channel->is_null()) {
        int value = 0;
        if (!jsonIntInRange(entry, "channel", 0, 16, value)) return false;
        source.channel = value;
    }
    out = source;
    return true;
}

json midiSourceToJson(const MidiSource& source) {
    json out = json::object();
    if (source.number == kMidiAftertouch)
        out["aftertouch"] = true;
    else if (source.number == kMidiPitchBend)
        out["pitchbend"] = true;
    else
        out["cc"] = source.number;
    // Channel 0 is expressed by leaving the member out.
    if (source.channel >= 1) out["channel"] = source.channel;
    return out;
}

bool parseMidiTarget(const json& entry, MidiMapping& out) {
    const json* target = member(entry, "target");
    if (!target || !target->is_string()) return false;
    const auto& name = target->get_ref<const std::string&>();

    // Fields are gathered apart and copied at the end, so a failure leaves the output alone and a
    // success does not touch the source that parseMidiMapping has already stored there.
    MidiMapping read;  // target fields at their defaults
    int value = 0;
    if (name == "param" || name == "toggle") {
        if (!jsonIntInRange(entry, "param", 0, 2147483647, value)) return false;
        read.kind = name == "param" ? MidiTargetKind::param : MidiTargetKind::toggle;
        read.param = static_cast<Steinberg::Vst::ParamID>(value);
    } else if (name == "recall") {
        if (!jsonIntInRange(entry, "slot", 1, kMidiRecallSlotCount, value)) return false;
        read.kind = MidiTargetKind::recall;
        read.slot = value;
    } else if (name == "next" || name == "previous") {
        read.kind = name == "next" ? MidiTargetKind::next : MidiTargetKind::previous;
    } else if (name == "channel" || name == "amp") {
        const json* id = member(entry, "id");
        if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) return false;
        read.kind = name == "channel" ? MidiTargetKind::channel : MidiTargetKind::amp;
        read.id = id->get<std::string>();
    } else {
        return false;
    }
    out.kind = read.kind;
    out.param = read.param;
    out.slot = read.slot;
    out.id = std::move(read.id);
    return true;
}

json midiTargetToJson(const MidiMapping& mapping) {
    json out = json::object();
    out["target"] = midiTargetKindName(mapping.kind);
    switch (mapping.kind) {
        case MidiTargetKind::param:
        case MidiTargetKind::toggle: out["param"] = static_cast<std::uint32_t>(mapping.param); break;
        case MidiTargetKind::recall: out["slot"] = mapping.slot; break;
        case MidiTargetKind::channel:
        case MidiTargetKind::amp: out["id"] = mapping.id; break;
        // Next and previous need nothing beyond the target name.
        default: break;
    }
    return out;
}

bool parseMidiResponse(const json& entry, MidiResponse& out) {
    MidiResponse read;
    if (!entry.is_object()) {
        out = read;
        return true;
    }
    read.min = jsonNumberMember(entry, "min", 0.0);
    read.max = jsonNumberMember(entry, "max", 1.0);
    read.shape = jsonNumberMember(entry, "shape", 0.5);
    if (const json* curve = member(entry, "curve")) {
        // An unknown curve name fails the entry instead of turning into a default curve, so
        // parseMidiMap keeps the entry verbatim.
        if (!curve->is_string() || !parseMidiCurveName(curve->get<std::string>(), read.curve)) return false;
    }
    out = read;
    return true;
}

json midiResponseToJson(const MidiResponse& response) {
    json out = json::object();
    // A linear response gives an empty object, so merging it into an entry adds nothing.
    if (response.isLinear()) return out;
    out["min"] = roundMicro(clampedOrZero(response.min));
    out["max"] = roundMicro(clampedOrZero(response.max));
    out["shape"] = roundMicro(clampedOrZero(response.shape));
    out["curve"] = midiCurveName(response.curve);
    return out;
}

bool parseMidiMapping(const json& entry, MidiMapping& out) {
    if (!entry.is_object()) return false;
    MidiMapping read;
    // The target must be read before the rest, because its kind decides whether an action number,
    // a response and a curve slot are looked for.
    if (!parseMidiSource(entry, read.source) || !parseMidiTarget(entry, read)) return false;
    int value = 0;
    // A missing or out-of-range number does not reject the entry; parseMidiMap hands out a free
    // one later.
    if (usesActionNumber(read.kind) && jsonIntInRange(entry, "action", 1, kMidiActionCount, value))
        read.action = value;
    if (read.kind == MidiTargetKind::param) {
        if (!parseMidiResponse(entry, read.response)) return false;
        // This follows the response, since hasCurve has to judge the values just read.
        if (read.hasCurve() && jsonIntInRange(entry, "proxy", 1, kMidiCurveSlotCount, value))
            read.proxy = value;
    }
    if (const json* name = member(entry, "name"); name && name->is_string()) read.name = name->get<std::string>();
    read.entry = entry;
    out = std::move(read);
    return true;
}

json midiMappingToJson(const MidiMapping& mapping) {
    json out = mapping.entry.is_object() ? mapping.entry : json::object();
    // Old members go before the new ones are merged. If a mapping moved from a controller to pitch
    // bend, a leftover "cc" would stand beside "pitchbend" and parseMidiSource would refuse the
    // entry on the next load.
    for (const char* key : kOwnedMembers) out.erase(key);
    const bool knob = mapping.kind == MidiTargetKind::param;
    if (knob)
        for (const char* key : kOwnedKnobMembers) out.erase(key);

    out.update(midiSourceToJson(mapping.source));
    out.update(midiTargetToJson(mapping));
    if (usesActionNumber(mapping.kind) && mapping.action >= 1) out["action"] = mapping.action;
    if (mapping.hasCurve()) {
        out.update(midiResponseToJson(mapping.response));
        if (mapping.proxy >= 1) out["proxy"] = mapping.proxy;
    }
    if (!mapping.name.empty()) out["name"] = mapping.name;
    return out;
}

bool isMidiMapDocument(const json& document) {
    const json* format = member(document, "format");
    return format && format->is_string() && format->get_ref<const std::string&>() == kMidiMapFormat;
}

midi::Map parseMidiMap(const json& document) {
    midi::Map map;
    if (!isMidiMapDocument(document)) return map;

    int value = 0;
    // A version that is missing or out of range leaves the map's default.
    if (jsonIntInRange(document, "version", 1, kMaxMidiMapVersion, value)) map.version = value;

    if (const json* list = member(document, "mappings"); list && list->is_array()) {
        for (const auto& element : *list) {
            MidiMapping m;
            if (!parseMidiMapping(element, m)) {
                // Objects are kept for the next save, while list elements such as bare numbers or
                // strings are dropped.
                if (element.is_object()) map.unreadable.push_back(element);
                continue;
            }
            // The first entry of a source wins; later ones are dropped and do not go to the
            // unreadable list.
            if (std::any_of(map.mappings.begin(), map.mappings.end(),
                            [&](const MidiMapping& e) { return e.source == m.source; }))
                continue;
            // A number already taken by an earlier entry is cleared and replaced below. Entries
            // without one pass through, as the lookups find nothing for 0.
            if (usesActionNumber(m.kind) && map.findByAction(m.action)) m.action = 0;
            if (m.hasCurve() && map.findByCurveSlot(m.proxy)) m.proxy = 0;
            map.mappings.push_back(std::move(m));
        }
        // Entries without a number take the smallest free one; an action
        // with none left cannot be reached and is dropped.
        for (auto it = map.mappings.begin(); it != map.mappings.end();) {
            if (usesActionNumber(it->kind) && it->action == 0) {
                it->action = map.firstFreeAction();
                if (it->action == 0) {
                    it = map.mappings.erase(it);
                    continue;
                }
            }
            // With the pool exhausted this stays 0 and the knob is kept, unlike an action.
            if (it->hasCurve() && it->proxy == 0) it->proxy = map.firstFreeCurveSlot();
            ++it;
        }
    }

    if (const json* recall = member(document, "recall"); recall && recall->is_array()) {
        for (const auto& element : *recall) {
            int slot = 0;
            const json* preset = member(element, "preset");
            if (!jsonIntInRange(element, "slot", 1, kMidiRecallSlotCount, slot) || !preset || !preset->is_string())
                continue;
            // Slots count from 1 and the array from 0. When a slot appears twice the later preset
            // wins, the reverse of the rule for sources.
            map.recall[static_cast<size_t>(slot - 1)] = preset->get<std::string>();
        }
    }
    return map;
}

json midiMapToJson(const midi::Map& map) {
    json mappings = json::array();
    for (const auto& m : map.mappings) mappings.push_back(midiMappingToJson(m));
    // Unreadable entries come after the readable ones, so their place in the list may change on a
    // save.
    for (const auto& entry : map.unreadable) mappings.push_back(entry);

    json recall = json::array();
    // Empty slots are left out, which reads back as unset.
    for (size_t i = 0; i < map.recall.size(); ++i)
        if (!map.recall[i].empty())
            recall.push_back(json{{"preset", map.recall[i]}, {"slot", static_cast<int>(i + 1)}});

    return json{{"format", kMidiMapFormat},
                {"mappings", std::move(mappings)},
                {"recall", std::move(recall)},
                {"version", std::max(map.version, 1)}};
}

namespace midi {
// Two maps are equal when they would be saved alike. Curve values that differ only beyond the
// sixth decimal, such as 0.5 and 0.5000001, do not count as a change, whereas the order of
// mappings and the preserved foreign members do.
bool operator==(const Map& a, const Map& b) { return midiMapToJson(a) == midiMapToJson(b); }
}  // namespace midi

}  // namespace OlvarenVesh
