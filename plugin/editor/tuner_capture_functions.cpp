/*
 * Turns the page's positional JSON arguments into calls on the controller's tuner, capture-level
 * and command interfaces, and shapes the answers as JSON. The argument readers substitute a
 * fallback for what is absent or of the wrong type; the setters pass the current value as that
 * fallback, so a page can change one setting alone. After a change the state is read back from the
 * controller instead of echoing the request. No state is kept here.
 */
#include "plugin/editor/tuner_capture_functions.h"

#include "plugin/bindings/binding_args.h"
#include "plugin/controller/interfaces/capture_levels.h"
#include "plugin/controller/interfaces/page_commands.h"
#include "plugin/controller/interfaces/tuner_control.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

// The result points into args, so it holds only while args lives. The bounds check is needed
// because indexing a const array past its end is undefined.
const json* element(const json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size()) return nullptr;
    return &args[position];
}

double numberOr(const json& args, std::size_t position, double fallback) {
    const json* value = element(args, position);
    return value && value->is_number() ? value->get<double>() : fallback;
}

double storedLevel(const json& settings, const char* key) {
    // find also yields end when settings is not an object, so that case takes the default too.
    const auto it = settings.find(key);
    return it != settings.end() && it->is_number() ? it->get<double>() : 12.2;
}

}  // namespace

json uiTunerOpen(TunerControl& tuner, const json& args) {
    const bool open = argBool(args, 0, true);
    const bool ok = tuner.setTunerActive(open);
    // This runs on closing as well. The "open" value is read after both calls, so it tells the
    // resulting state, not the requested one.
    const bool available = tuner.ensureTunerFeed();
    return json{{"available", available}, {"ok", ok}, {"open", tuner.isTunerActive()}};
}

json tunerReadingJson(const TunerReading& reading, double referenceHz, bool open) {
    json answer{{"clarity", reading.clarity},
                {"hz", reading.frequency},
                {"level", reading.level},
                {"open", open},
                {"valid", reading.valid}};
    if (reading.valid) {
        const NoteInfo note = noteFromFrequency(reading.frequency, referenceHz);
        answer["cents"] = note.cents;
        answer["note"] = note.name;
        answer["octave"] = note.octave;
    }
    return answer;
}

json uiGetTuner(TunerControl& tuner) {
    return tunerReadingJson(tuner.tunerReading(), tuner.tunerReference(), tuner.isTunerActive());
}

json uiGetTunerSettings(TunerControl& tuner) {
    const TunerSettings settings = tuner.tunerSettings();
    return json{{"max", TunerSettings::kHighestReference},
                {"min", TunerSettings::kLowestReference},
                {"mute", settings.mute},
                {"reference", settings.referenceHz}};
}

json uiSetTunerSettings(TunerControl& tuner, const json& args) {
    TunerSettings settings;
    // With [442] the tuner is asked for a reference of 442 and its present mute state.
    settings.referenceHz = numberOr(args, 0, tuner.tunerReference());
    settings.mute = argBool(args, 1, tuner.isTunerMuted());
    tuner.setTunerSettings(settings);
    return json{{"mute", tuner.isTunerMuted()}, {"reference", tuner.tunerReference()}};
}

json uiSetCaptureSettings(CaptureLevels& levels, const json& args) {
    const json current = levels.captureSettingsJson();
    const double input = numberOr(args, 0, storedLevel(current, "inputDbu"));
    const double output = numberOr(args, 1, storedLevel(current, "outputDbu"));
    const bool ok = levels.setCaptureSettings(input, output);
    json answer = levels.captureSettingsJson();
    answer["ok"] = ok;
    return answer;
}

json uiPresetCall(PageCommands& commands, const std::string& operation, const json& args) {
    return commands.presetCall(operation, args.is_array() ? args : json::array());
}

json uiVeshMidi(PageCommands& commands, const json& args) {
    // Takes the elements from index 1 on: ["x", 3, 4] gives the name x and the rest [3, 4], and an
    // empty array leaves the rest empty.
    json rest = json::array();
    if (args.is_array())
        for (std::size_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
    return commands.midiCall(bindingArgString(args, 0), rest);
}

}  // namespace OlvarenVesh
