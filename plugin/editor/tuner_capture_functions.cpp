#include "plugin/editor/tuner_capture_functions.h"

#include "plugin/bindings/binding_args.h"
#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

const json* element(const json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size()) return nullptr;
    return &args[position];
}

double numberOr(const json& args, std::size_t position, double fallback) {
    const json* value = element(args, position);
    return value && value->is_number() ? value->get<double>() : fallback;
}

double storedLevel(const json& settings, const char* key) {
    const auto it = settings.find(key);
    return it != settings.end() && it->is_number() ? it->get<double>() : 12.2;
}

}  // namespace

json uiTunerOpen(OlvarenVeshController& controller, const json& args) {
    const bool open = argBool(args, 0, true);
    const bool ok = controller.setTunerActive(open);
    const bool available = controller.ensureTunerFeed();
    return json{{"available", available}, {"ok", ok}, {"open", controller.tunerActive}};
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

json uiGetTuner(OlvarenVeshController& controller) {
    return tunerReadingJson(controller.tunerAnalyser.reading(), controller.tunerReferenceHz, controller.tunerActive);
}

json uiGetTunerSettings(OlvarenVeshController& controller) {
    const TunerSettings settings = controller.tunerSettings();
    return json{{"max", TunerSettings::kHighestReference},
                {"min", TunerSettings::kLowestReference},
                {"mute", settings.mute},
                {"reference", settings.referenceHz}};
}

json uiSetTunerSettings(OlvarenVeshController& controller, const json& args) {
    TunerSettings settings;
    settings.referenceHz = numberOr(args, 0, controller.tunerReferenceHz);
    settings.mute = argBool(args, 1, controller.tunerMute);
    controller.setTunerSettings(settings);
    return json{{"mute", controller.tunerMute}, {"reference", controller.tunerReferenceHz}};
}

json uiSetCaptureSettings(OlvarenVeshController& controller, const json& args) {
    const json current = controller.captureSettingsJson();
    const double input = numberOr(args, 0, storedLevel(current, "inputDbu"));
    const double output = numberOr(args, 1, storedLevel(current, "outputDbu"));
    const bool ok = controller.setCaptureSettings(input, output);
    json answer = controller.captureSettingsJson();
    answer["ok"] = ok;
    return answer;
}

json uiPresetCall(OlvarenVeshController& controller, const std::string& operation, const json& args) {
    return controller.presetCall(operation, args.is_array() ? args : json::array());
}

json uiVeshMidi(OlvarenVeshController& controller, const json& args) {
    json rest = json::array();
    if (args.is_array())
        for (std::size_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
    return controller.midiCall(bindingArgString(args, 0), rest);
}

}  // namespace OlvarenVesh
