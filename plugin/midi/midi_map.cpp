/*
 * Edits and searches the list that ties MIDI sources to targets, and hands out the numbers of two
 * limited pools, actions and curve slots. An assignment builds a new list beside the old one,
 * picks free numbers against the new list and swaps it in at the end. A change of response edits
 * the knob in place and takes, keeps or gives up its curve slot. In both pools 0 means no number,
 * which is why the searches and the allocation treat it apart.
 */
#include "plugin/midi/midi_map.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace OlvarenVesh::midi {

namespace {

void fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

bool inPool(int32_t n, int count) { return n >= 1 && n <= count; }

// Only kinds that use action numbers count, so a number left in another kind of mapping does not
// block the pool.
bool holdsAction(const std::vector<MidiMapping>& list, int32_t action) {
    return std::any_of(list.begin(), list.end(), [&](const MidiMapping& m) {
        return usesActionNumber(m.kind) && m.action == action;
    });
}

bool holdsCurveSlot(const std::vector<MidiMapping>& list, int32_t slot) {
    return std::any_of(list.begin(), list.end(),
                       [&](const MidiMapping& m) { return m.hasCurve() && m.proxy == slot; });
}

// Returns the lowest gap: with 1, 2 and 4 held the answer is 3. A result of 0 means the pool is
// full.
int firstFreeActionIn(const std::vector<MidiMapping>& list) {
    for (int n = 1; n <= kMidiActionCount; ++n)
        if (!holdsAction(list, n)) return n;
    return 0;
}

int firstFreeCurveSlotIn(const std::vector<MidiMapping>& list) {
    for (int n = 1; n <= kMidiCurveSlotCount; ++n)
        if (!holdsCurveSlot(list, n)) return n;
    return 0;
}

// NaN and infinities take the fallback, while finite values are clamped, so 1.7 becomes 1. The
// finite test comes first because std::clamp would let NaN through.
double sanitised(double value, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, 0.0, 1.0);
}

std::string poolFullMessage(int poolSize, const char* what, const char* advice) {
    return "all " + std::to_string(poolSize) + " MIDI " + what + " are in use -- " + advice;
}

// The return type follows the constness of the list, so one body serves both the const and the
// mutable lookup. The exact channel needs a full pass of its own; otherwise a channel 0 mapping
// earlier in the list would hide a later exact match.
template <class List>
auto findSource(List& list, int32_t number, int32_t channel) -> decltype(&list[0]) {
    for (auto& m : list)
        if (m.source.number == number && m.source.channel == channel) return &m;
    for (auto& m : list)
        if (m.source.number == number && m.source.channel == 0) return &m;
    return nullptr;
}

template <class List>
auto findCurveSlot(List& list, int32_t slot) -> decltype(&list[0]) {
    // A curved knob that got no slot holds 0, so without this test a search for 0 would find it.
    if (slot <= 0) return nullptr;
    for (auto& m : list)
        if (m.hasCurve() && m.proxy == slot) return &m;
    return nullptr;
}

template <class List>
auto findAction(List& list, int32_t action) -> decltype(&list[0]) {
    if (action <= 0) return nullptr;
    for (auto& m : list)
        if (usesActionNumber(m.kind) && m.action == action) return &m;
    return nullptr;
}

}  // namespace

bool Map::assign(const MidiSource& source, const MidiMapping& target, std::string* error) {
    if (!isValidMidiSource(source)) {
        fail(error, "not a MIDI controller number");
        return false;
    }

    std::vector<MidiMapping> kept;
    kept.reserve(mappings.size() + 1);
    int32_t carriedAction = 0;
    MidiResponse carriedResponse;
    int32_t carriedProxy = 0;
    for (const auto& m : mappings) {
        // The target is compared before the source, so a mapping that matches both still passes on
        // its number and response before it is dropped.
        if (m.sameTarget(target)) {
            // The number is inherited only within the same kind.
            if (usesActionNumber(m.kind) && m.kind == target.kind) carriedAction = m.action;
            if (m.kind == MidiTargetKind::param && target.kind == MidiTargetKind::param) {
                carriedResponse = m.response;
                carriedProxy = m.hasCurve() ? m.proxy : 0;
            }
            continue;
        }
        if (m.source == source) continue;
        kept.push_back(m);
    }

    // Only the fields that name the target are copied. An action number, response or curve slot
    // set in the argument is ignored in favour of the carried or newly chosen ones.
    MidiMapping added;
    added.source = source;
    added.kind = target.kind;
    added.param = target.param;
    added.slot = target.slot;
    added.id = target.id;
    added.name = target.name;
    if (target.kind == MidiTargetKind::param) added.response = carriedResponse;

    if (usesActionNumber(added.kind)) {
        // The carried number is checked again, as it may lie outside the pool or be held by
        // another kept mapping.
        if (inPool(carriedAction, kMidiActionCount) && !holdsAction(kept, carriedAction))
            added.action = carriedAction;
        else
            added.action = firstFreeActionIn(kept);
        // Returning here leaves the map as it was, since so far only the local list has changed.
        if (added.action == 0) {
            fail(error, poolFullMessage(kMidiActionCount, "actions", "clear one first"));
            return false;
        }
    }
    // With no slot left the knob still works, through its own parameter.
    if (added.hasCurve()) {
        if (inPool(carriedProxy, kMidiCurveSlotCount) && !holdsCurveSlot(kept, carriedProxy))
            added.proxy = carriedProxy;
        else
            added.proxy = firstFreeCurveSlotIn(kept);
    }

    kept.push_back(std::move(added));
    mappings = std::move(kept);
    return true;
}

bool Map::remove(const MidiMapping& target) {
    const auto before = mappings.size();
    std::erase_if(mappings, [&](const MidiMapping& m) { return m.sameTarget(target); });
    return mappings.size() != before;
}

bool Map::setResponse(const MidiMapping& target, const MidiResponse& response, std::string* error) {
    if (target.kind != MidiTargetKind::param && target.kind != MidiTargetKind::toggle) {
        fail(error, "only a knob's controller has a range and a curve");
        return false;
    }
    MidiMapping* knob = nullptr;
    // Toggles are matched too, so that a toggled parameter gets its own message rather than the
    // one for no controller.
    for (auto& m : mappings)
        if ((m.kind == MidiTargetKind::param || m.kind == MidiTargetKind::toggle) && m.param == target.param)
            knob = &m;
    if (!knob) {
        fail(error, "no MIDI controller assigned -- learn or assign one first");
        return false;
    }
    if (knob->kind == MidiTargetKind::toggle) {
        fail(error, "a controller that flips on each press has no range or curve");
        return false;
    }

    MidiResponse clean = response;
    clean.min = sanitised(response.min, 0.0);
    clean.max = sanitised(response.max, 1.0);
    clean.shape = sanitised(response.shape, 0.5);

    // The slot is read before the new response goes in, so it tells what the knob held until now.
    const int32_t oldSlot = knob->hasCurve() ? knob->proxy : 0;
    knob->response = clean;
    if (clean.isLinear()) {
        knob->proxy = 0;
        return true;
    }
    // Going from one curve to another keeps the slot, so its number stays the same.
    if (oldSlot >= 1) return true;

    // This knob is in the list being searched, so its old value is cleared first and cannot count
    // as a held slot.
    knob->proxy = 0;
    knob->proxy = firstFreeCurveSlot();
    if (knob->proxy == 0) {
        knob->response = MidiResponse{};
        fail(error, poolFullMessage(kMidiCurveSlotCount, "curves", "set one back to linear 0-100 % first"));
        return false;
    }
    return true;
}

const MidiMapping* Map::findBySource(int32_t number, int32_t channel) const {
    return findSource(mappings, number, channel);
}
MidiMapping* Map::findBySource(int32_t number, int32_t channel) { return findSource(mappings, number, channel); }

const MidiMapping* Map::findByCurveSlot(int32_t slot) const { return findCurveSlot(mappings, slot); }
MidiMapping* Map::findByCurveSlot(int32_t slot) { return findCurveSlot(mappings, slot); }

const MidiMapping* Map::findByAction(int32_t action) const { return findAction(mappings, action); }
MidiMapping* Map::findByAction(int32_t action) { return findAction(mappings, action); }

int Map::firstFreeAction() const { return firstFreeActionIn(mappings); }

int Map::firstFreeCurveSlot() const { return firstFreeCurveSlotIn(mappings); }

}  // namespace OlvarenVesh::midi
