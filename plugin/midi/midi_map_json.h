#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "plugin/midi/midi_map.h"
#include "plugin/midi/midi_mapping.h"

namespace OlvarenVesh {

// The JSON form of the MIDI map: the mapping file's document and its
// entries (the editor's command arguments use the same entry readers).
// Readers never throw; each sets its out-parameter only on success.
// Objects come out with their keys in ascending byte order.

inline constexpr const char* kMidiMapFormat = "olvarenvesh.midimap";
inline constexpr int kMaxMidiMapVersion = 1048576;

// A member that is a finite, integral number within low..high (3.0 counts).
bool jsonIntInRange(const nlohmann::json& value, const char* key, int low, int high, int& out);
// A finite number member clamped to 0..1, else the fallback.
double jsonNumberMember(const nlohmann::json& value, const char* key, double fallback);
// True only for a member that is the boolean true.
bool jsonBoolMember(const nlohmann::json& value, const char* key);

// Rounded to 6 decimal places by multiplying back, not dividing (0.1 comes
// out as 0.09999999999999999): the stored numbers stay as written before.
double roundMicro(double value);

// Exactly one of "cc", "aftertouch": true, "pitchbend": true; "channel" 0..16 or null.
bool parseMidiSource(const nlohmann::json& entry, MidiSource& out);
nlohmann::json midiSourceToJson(const MidiSource& source);

// "target" and its operand; sets kind, param, slot and id of out only.
bool parseMidiTarget(const nlohmann::json& entry, MidiMapping& out);
nlohmann::json midiTargetToJson(const MidiMapping& mapping);

// A non-object gives the default response; an unknown "curve" fails.
bool parseMidiResponse(const nlohmann::json& entry, MidiResponse& out);
nlohmann::json midiResponseToJson(const MidiResponse& response);

bool parseMidiMapping(const nlohmann::json& entry, MidiMapping& out);
// The held entry with the members this version owns rewritten.
nlohmann::json midiMappingToJson(const MidiMapping& mapping);

// An object whose "format" is exactly kMidiMapFormat.
bool isMidiMapDocument(const nlohmann::json& document);
// The map a document describes, with the invariants restored; the empty
// map for a document of another format.
midi::Map parseMidiMap(const nlohmann::json& document);
nlohmann::json midiMapToJson(const midi::Map& map);

namespace midi {
// Maps are equal when their document forms are.
bool operator==(const Map& a, const Map& b);
}  // namespace midi

}  // namespace OlvarenVesh
