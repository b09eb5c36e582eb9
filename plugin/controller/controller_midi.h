#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/core/param_table_defs.h"
#include "plugin/midi/midi_map_store.h"
#include "plugin/midi/midi_proxy_ids.h"
#include "sdk/vst3/vst/midi_mapping.h"
#include "sdk/vst3/vst/vst_types.h"

namespace OlvarenVesh {

class MidiHost;

// The controller's MIDI: the proxy and report parameters and their titles,
// learning, the host's mapping interfaces, what fired triggers do, the
// page's MIDI commands, and keeping every instance in step with the one
// shared map (midi_*.cpp). Runs on the host's main thread.
class ControllerMidi {
public:
    using int32 = Steinberg::int32;
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    static constexpr int kProxySlots = 32;

    explicit ControllerMidi(MidiHost& host) : host_(host) {}
    ControllerMidi(const ControllerMidi&) = delete;
    ControllerMidi& operator=(const ControllerMidi&) = delete;

    // Lifecycle: registration, joining and leaving the instance list, the
    // curve table for the processor.
    void addMidiParameters();
    void midiAttach();
    void midiDetach();
    void sendMidiCurves();

    // IMidiMapping and IMidiLearn, without the exception boundary.
    Steinberg::tresult midiControllerAssignment(int32 busIndex, Steinberg::int16 channel,
                                                Steinberg::Vst::CtrlNumber number, ParamID& id);
    Steinberg::tresult liveMidiControllerInput(int32 busIndex, Steinberg::Vst::CtrlNumber number);

    // A stored value of a proxy id (2000..2329).
    void midiProxyChanged(ParamID id, ParamValue value);
    // Ends a learn in progress and tells the host; false when none was.
    bool cancelMidiLearn();
    nlohmann::json midiCall(const std::string& fn, const nlohmann::json& args);

    // Renames the action and curve proxies after the shared map.
    void retitleMidiParameters(bool announce);
    // UTF-8 title of a parameter; empty when there is none.
    std::string paramTitle(ParamID id);
    // The only way a controller changes the shared map; every listed
    // controller is brought up to date afterwards.
    bool commitMidiEdit(const MidiMapStore::EditFunction& edit, std::string* error);
    void syncMidiParameters(bool announce);
    void midiFinishLearn(int number, const char* how);
    void fireMidiAction(int trigger);
    void applyMidiAction(const MidiMapping& mapping);
    bool isCurveableParameter(ParamID id);
    void midiPresetRenamed(const std::filesystem::path& from, const std::filesystem::path& to);
    std::string midiTargetTitle(const MidiMapping& mapping);
    nlohmann::json midiLearnRecord(bool ok, const std::string& error, const char* how, const MidiMapping& mapping);
    nlohmann::json midiStateJson();
    bool parseMidiTargetArg(const nlohmann::json& args, std::size_t index, MidiMapping& out, std::string* error);
    bool validateMidiTarget(const MidiMapping& mapping, std::string* error);

    bool midiLearning = false;
    MidiMapping midiLearnTarget;
    std::chrono::steady_clock::time_point midiLearnStarted{};
    bool midiHostLearn = false;
    std::array<int32, kMidiTriggerCount> midiTriggerCounts{};
    int32 midiLearnSeenCode = -1;
    int32 midiSequence = 0;
    nlohmann::json midiLastLearn;
    nlohmann::json midiLastFired;
    std::uint64_t midiGenerationSeen = 0;
    std::array<std::string, kProxySlots> midiActionTitles;
    std::array<std::string, kProxySlots> midiCurveTitles;
    // Knob that each curve proxy drives; -1 for none once registered.
    std::array<int32, kProxySlots> midiCurveTargets{};

private:
    // Ids MIDI never drives: the program list, the amp channel list and the
    // proxies themselves.
    static constexpr ParamID kProgramParam = kProgramListParam;
    static constexpr ParamID kAmpChannelParam = 300;
    static constexpr ParamID kFirstMidiParam = kFirstMidiProxyParam;
    static constexpr ParamID kLastMidiParam = kLastMidiProxyParam;

    MidiHost& host_;
};

}  // namespace OlvarenVesh
