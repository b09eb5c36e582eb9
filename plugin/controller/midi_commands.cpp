/*
 * Answers MIDI calls by name with JSON. midiCall brings the map up to date, checks the arguments,
 * changes the map through commitMidiEdit, and replies with the full state, so the caller sees the
 * result of its edit without asking again. midiStateJson builds that state from a snapshot of the
 * map plus this controller's own learn fields. validateMidiTarget decides whether a target can be
 * served by the present parameters and installed amps; it guards new mappings and also marks
 * stored ones as valid or not.
 */
#include <algorithm>
#include <string>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/params/amp_param_model.h"
#include "plugin/controller/midi_amp_targets.h"
#include "plugin/controller/controller_midi.h"
#include "plugin/controller/interfaces/midi_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/midi/midi_map_json.h"
#include "plugin/midi/midi_replies.h"
#include "plugin/midi/recall_preset_folders.h"
#include "plugin/midi/recall_reference.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

constexpr const char* kNotASource = "not a MIDI controller (CC 0..127, channel 1..16)";

// These kinds count towards the kMidiActionCount limit shown in the state. Parameter mappings are
// counted under curves instead, and only when they have one.
bool isActionKind(MidiTargetKind kind) {
    return kind == MidiTargetKind::toggle || kind == MidiTargetKind::channel || kind == MidiTargetKind::amp;
}

// A path that cannot be converted becomes empty text, so one odd file name does not lose the whole
// state reply.
std::string pathText(const std::filesystem::path& path) {
    try {
        return pathToUtf8(path);
    } catch (...) {
        return {};
    }
}

// The parameter formats the value itself, so a limit of the response reads as it does on the knob.
// The value is clamped to the normalized range first.
std::string displayText(const Parameter& parameter, double value) {
    String128 text{};
    parameter.toString(std::clamp(value, 0.0, 1.0), text);
    return StringConvert::toUtf8(text, 128);
}

// Slot numbers in the reply start at 1. An unassigned slot has just its number and an empty
// reference, without the path fields.
json recallSlotJson(int slot, const std::string& reference) {
    json out{{"preset", reference}, {"slot", slot}};
    if (reference.empty()) return out;
    const std::filesystem::path userRoot = recallUserPresetsRoot();
    const std::filesystem::path factoryRoot = recallFactoryPresetsRoot();
    const std::filesystem::path path = resolveRecallPreset(reference, userRoot, factoryRoot);
    std::string category;
    std::string fileName;
    // The user folder is tried first and the factory folder only when that fails. If neither holds
    // the path, the category is emptied of whatever the calls may have put there.
    if (!userPresetBelow(userRoot, path, category) && !factoryPresetBelow(factoryRoot, path, category, fileName))
        category.clear();
    std::error_code ec;
    out["path"] = pathText(path);
    out["name"] = pathText(path.stem());
    out["category"] = category;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    out["factory"] = reference.rfind("factory:", 0) == 0;
    // A preset that has gone stays listed with "exists" false, and the error_code keeps a failing
    // lookup from throwing.
    out["exists"] = !path.empty() && std::filesystem::is_regular_file(path, ec);
    return out;
}

}  // namespace

// Sets the text only when it returns false, and accepts a null error pointer, as midiStateJson
// passes one.
bool ControllerMidi::validateMidiTarget(const MidiMapping& mapping, std::string* error) {
    const auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    switch (mapping.kind) {
        case MidiTargetKind::param:
        case MidiTargetKind::toggle: {
            const Parameter* parameter = host_.parameterObject(mapping.param);
            // The program parameter and the plug-in's own MIDI parameters are refused. The latter
            // carry triggers, curves and learning, so a controller aimed at them would drive the
            // mapping mechanism itself.
            if (!parameter || mapping.param == kProgramParam ||
                (mapping.param >= kFirstMidiParam && mapping.param <= kLastMidiParam))
                return fail("not a MIDI-controllable parameter");
            const ParameterInfo& info = parameter->getInfo();
            if ((info.flags & ParameterInfo::kCanAutomate) == 0 || (info.flags & ParameterInfo::kIsReadOnly) != 0)
                return fail("not a MIDI-controllable parameter");
            // A step count of 1 means exactly two values. A continuous knob has 0 and would only
            // jump between its ends.
            if (mapping.kind == MidiTargetKind::toggle && info.stepCount != 1)
                return fail("only an on / off control can be toggled");
            return true;
        }
        case MidiTargetKind::channel:
            if (ampChannelIndex(mapping.id) < 0) return fail("channel '" + mapping.id + "' is not installed");
            return true;
        case MidiTargetKind::amp:
            if (ampGroupIndex(host_.midiAmpModel(), mapping.id) < 0) return fail("amp '" + mapping.id + "' is not installed");
            return true;
        // Recall, next and previous depend on no parameter or installed amp, so there is nothing
        // to check.
        default: return true;
    }
}

// Parses the target and then validates it, so a true result means it can be served now. The
// optional name is taken over only when it is text.
bool ControllerMidi::parseMidiTargetArg(const json& args, std::size_t index, MidiMapping& out,
                                               std::string* error) {
    const json element = midiArgAt(args, index);
    if (!parseMidiTarget(element, out)) {
        if (error) *error = "not a MIDI target";
        return false;
    }
    if (const auto name = element.find("name"); name != element.end() && name->is_string())
        out.name = name->get<std::string>();
    return validateMidiTarget(out, error);
}

json ControllerMidi::midiStateJson() {
    const midi::Map map = midiMapStore().snapshot();
    // Stays null in the reply while no learn is running.
    json learning = nullptr;
    if (midiLearning) {
        learning = midiTargetToJson(midiLearnTarget);
        learning["title"] = midiTargetTitle(midiLearnTarget);
        learning["seconds"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - midiLearnStarted).count();
    }
    json mappings = json::array();
    int actionsUsed = 0;
    int curvesUsed = 0;
    for (const MidiMapping& mapping : map.mappings) {
        json entry = midiMappingToJson(mapping);
        entry["title"] = midiTargetTitle(mapping);
        entry["sourceText"] = midiSourceText(mapping.source);
        const ParamID host = mapping.hostParam();
        // A mapping whose parameter or amp is absent is still listed, only marked as not valid, so
        // it can be seen and cleared.
        entry["valid"] = host != kNoParamId && host_.parameterObject(host) && validateMidiTarget(mapping, nullptr);
        if (host != kNoParamId) entry["hostParam"] = host;
        if (isActionKind(mapping.kind)) ++actionsUsed;
        // Only continuous parameters get response fields; toggles and stepped parameters come
        // without them.
        if (mapping.kind == MidiTargetKind::param && isCurveableParameter(mapping.param)) {
            if (mapping.hasCurve()) ++curvesUsed;
            json response = midiResponseToJson(mapping.response);
            // When there is nothing to write for the response, the full range and a straight line
            // are spelled out, so the reader finds the same fields for each knob.
            if (response.empty()) response = json{{"curve", "linear"}, {"max", 1.0}, {"min", 0.0}, {"shape", 0.5}};
            if (const Parameter* parameter = host_.parameterObject(mapping.param)) {
                response["minText"] = displayText(*parameter, mapping.response.min);
                response["maxText"] = displayText(*parameter, mapping.response.max);
                response["units"] = StringConvert::toUtf8(parameter->getInfo().units, 128);
            }
            if (mapping.hasCurve()) response["proxy"] = mapping.proxy;
            entry["curveable"] = true;
            entry["response"] = std::move(response);
        }
        mappings.push_back(std::move(entry));
    }
    json recall = json::array();
    for (int s = 0; s < kMidiRecallSlotCount; ++s)
        recall.push_back(recallSlotJson(s + 1, map.recall[static_cast<std::size_t>(s)]));
    return json{{"actions", {{"max", kMidiActionCount}, {"used", actionsUsed}}},
                {"curves", {{"max", kMidiCurveSlotCount}, {"used", curvesUsed}}},
                {"file", pathText(midiMapStore().currentPath())},
                {"fired", midiLastFired},
                {"hostLearn", midiHostLearn},
                {"kept", map.unreadable.size()},
                {"last", midiLastLearn},
                {"learning", std::move(learning)},
                {"mappings", std::move(mappings)},
                {"ok", true},
                {"recall", std::move(recall)},
                {"recallSlots", kMidiRecallSlotCount}};
}

// Arguments are taken by position from args. A refused call replies with an error next to the
// state; only an unknown function name gets the error alone.
json ControllerMidi::midiCall(const std::string& fn, const json& args) {
    // An edit of the file outside the plug-in is caught up here.
    midiMapStore().refresh();
    syncMidiParameters(true);

    // The state is built when the reply is made, after the edit, so it already shows the change.
    const auto reply = [this](json object) { return midiReply(std::move(object), midiStateJson()); };
    const auto failed = [this](const std::string& text) { return midiReply(midiError(text), midiStateJson()); };
    std::string error;

    if (fn == "state") return midiStateJson();
    if (fn == "learn") {
        MidiMapping target;
        // Checked before any learn field is touched, so a bad target leaves a learn that is
        // already running as it was.
        if (!parseMidiTargetArg(args, 0, target, &error)) return failed(error);
        midiLearnTarget = target;
        midiLearning = true;
        midiLearnStarted = std::chrono::steady_clock::now();
        // Makes the host ask for its controller assignments again; midiControllerAssignment then
        // hands out the learn parameters.
        host_.restartHost(kMidiCCAssignmentChanged);
        return reply({{"ok", true}});
    }
    if (fn == "cancel") {
        // The result is ignored on purpose here: cancelling when no learn is running is also ok.
        host_.cancelMidiLearn();
        return reply({{"ok", true}});
    }
    if (fn == "assign") {
        MidiMapping target;
        if (!parseMidiTargetArg(args, 0, target, &error)) return failed(error);
        MidiSource source;
        if (!parseMidiSource(midiArgAt(args, 1), source)) return failed(kNotASource);
        target.source = source;
        // Stores at once, without waiting for a controller to move. The map may refuse the
        // mapping, and then "ok" is false and the error says why.
        const bool ok = commitMidiEdit(
            [&](midi::Map& map, std::string* text) { return map.assign(source, target, text); }, &error);
        midiLastLearn = midiLearnRecord(ok, error, "manual", target);
        return reply({{"error", error}, {"ok", ok}});
    }
    if (fn == "clear") {
        MidiMapping target;
        // The target is parsed but not validated, so a mapping to an amp or parameter that is no
        // longer there can still be removed.
        if (!parseMidiTarget(midiArgAt(args, 0), target)) return failed("not a MIDI target");
        commitMidiEdit([&](midi::Map& map, std::string*) { return map.remove(target); }, &error);
        return reply({{"error", error}, {"ok", true}});
    }
    if (fn == "clearAll") {
        commitMidiEdit(
            [](midi::Map& map, std::string*) {
                // Only the mappings go; the recall slots keep their presets.
                map.mappings.clear();
                return true;
            },
            &error);
        return reply({{"error", error}, {"ok", true}});
    }
    if (fn == "setRecall") {
        const json slotArg = midiArgAt(args, 0);
        // A number such as 2.0 is refused as well, since JSON stores it as a float. The value is
        // read as 64 bits and range-checked before it becomes an index.
        if (!slotArg.is_number_integer()) return failed("slot 1..16");
        const auto slot = slotArg.get<std::int64_t>();
        if (slot < 1 || slot > kMidiRecallSlotCount) return failed("slot 1..16");
        const json pathArg = midiArgAt(args, 1);
        // A missing path, or one that is not text, counts as empty and clears the slot.
        const std::string path = pathArg.is_string() ? pathArg.get<std::string>() : std::string{};
        std::string reference;
        if (!path.empty()) {
            try {
                reference = recallPresetReference(pathFromUtf8(path));
            } catch (...) {
                reference.clear();
            }
            // Clearing the slot here would lose the preset it held for a
            // path that names nothing.
            if (reference.empty()) return failed("not a usable preset path");
        }
        commitMidiEdit(
            [&](midi::Map& map, std::string*) {
                // Slots are numbered from 1, so slot 16 is entry 15.
                map.recall[static_cast<std::size_t>(slot - 1)] = reference;
                return true;
            },
            &error);
        return reply({{"error", error}, {"ok", true}});
    }
    if (fn == "curve") {
        MidiMapping target;
        // A response shapes a continuous value, so toggles, channels, amps and preset steps are
        // turned away.
        if (!parseMidiTarget(midiArgAt(args, 0), target) || target.kind != MidiTargetKind::param)
            return failed("not a knob's MIDI target");
        if (!isCurveableParameter(target.param)) return failed("only a knob (a continuous control) has a range and a curve");
        const json responseArg = midiArgAt(args, 1);
        MidiResponse response;
        if (!responseArg.is_object() || !parseMidiResponse(responseArg, response))
            return failed("not a response: {min, max, curve, shape}");
        const bool ok = commitMidiEdit(
            [&](midi::Map& map, std::string* text) { return map.setResponse(target, response, text); }, &error);
        return reply({{"error", error}, {"ok", ok}});
    }
    return midiError("unknown MIDI function '" + fn + "'");
}

}  // namespace OlvarenVesh
