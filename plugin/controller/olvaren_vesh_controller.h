#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/model_info.h"
#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/params/amp_param_model.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/controller/controller_amp.h"
#include "plugin/controller/controller_capture_levels.h"
#include "plugin/controller/controller_chain.h"
#include "plugin/controller/controller_editor.h"
#include "plugin/controller/controller_library.h"
#include "plugin/controller/controller_midi.h"
#include "plugin/controller/controller_presets.h"
#include "plugin/controller/controller_tuner.h"
#include "plugin/controller/interfaces/amp_host.h"
#include "plugin/controller/interfaces/chain_host.h"
#include "plugin/controller/interfaces/editor_services.h"
#include "plugin/controller/interfaces/library_host.h"
#include "plugin/controller/interfaces/midi_host.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/param_table_defs.h"
#include "plugin/library/file_ref.h"
#include "sdk/vst3/helpers/edit_controller_ex1.h"
#include "sdk/vst3/vst/midi_mapping.h"

namespace OlvarenVesh {

struct AmpParamModel;
struct ProcessorStateTail;

// The edit controller of one plug-in instance. Everything runs on the
// host's main thread; the controller takes no lock of its own. The amp
// channels, MIDI, the capture chain, the user IR slots, presets, the tuner,
// the capture levels and the editor bindings are feature objects it owns,
// which reach it through the interfaces it implements
// (plugin/controller/interfaces). The controller itself registers the sound
// parameters, applies the processor's state and frames its own.
class OlvarenVeshController : public Steinberg::Vst::EditControllerEx1,
                              public Steinberg::Vst::IMidiMapping,
                              public Steinberg::Vst::IMidiLearn,
                              public EditorServices,
                              public virtual AmpHost,
                              public MidiHost,
                              public ChainHost,
                              public LibraryHost,
                              public PresetHost {
public:
    using tresult = Steinberg::tresult;
    using int32 = Steinberg::int32;
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    static constexpr int kUserIrSlots = ControllerLibrary::kUserIrSlots;
    static constexpr int kAmpKnobs = ControllerAmp::kAmpKnobs;
    static constexpr int kAmpSwitches = ControllerAmp::kAmpSwitches;
    static constexpr ParamID kProgramParam = kProgramListParam;
    // Read-only, hidden: the processor steps its value whenever its
    // latency changes, and the controller asks the host to read it anew.
    static constexpr ParamID kLatencyReportParam = kLatencyReportParamId;
    static constexpr ParamID kAmpChannelParam = ControllerAmp::kAmpChannelParam;
    static constexpr ParamID kFirstAmpKnobParam = ControllerAmp::kFirstAmpKnobParam;
    // MIDI cannot drive the program list nor these.
    static constexpr ParamID kFirstMidiParam = kFirstMidiProxyParam;
    static constexpr ParamID kLastMidiParam = kLastMidiProxyParam;

    OlvarenVeshController();
    ~OlvarenVeshController() override;
    OlvarenVeshController(const OlvarenVeshController&) = delete;
    OlvarenVeshController& operator=(const OlvarenVeshController&) = delete;

    static Steinberg::FUnknown* createInstance(void*);

    // IPluginBase
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IConnectionPoint
    tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    // The processor's tuner feed key and the request messages.
    tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // IEditController
    tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IEditController2
    tresult PLUGIN_API openHelp(Steinberg::TBool onlyCheck) override;
    tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, Steinberg::int16 channel,
                                                   Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                   ParamID& id) override;
    // IMidiLearn
    tresult PLUGIN_API onLiveMIDIControllerInput(int32 busIndex, Steinberg::int16 channel,
                                                 Steinberg::Vst::CtrlNumber midiCC) override;

    // Called by the editor view as it is destroyed.
    void editorDestroyed(Steinberg::Vst::EditorView* editor) override;

    // FUnknown
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(EditControllerEx1)
    OBJ_METHODS(OlvarenVeshController, EditControllerEx1)

    // Lifecycle steps that belong to the parameter, amp, preset and MIDI
    // features. Virtual so that a test can watch the order they run in.
    virtual void registerSoundParameters();
    void updateAmpParameterTitles(bool notify) override { amp_.updateAmpParameterTitles(notify); }
    virtual void captureDefaultValues();
    void markChannelUsed(int channel) override { amp_.markChannelUsed(channel); }
    virtual void addMidiParameters() { midi_.addMidiParameters(); }
    virtual void midiAttach() { midi_.midiAttach(); }
    virtual void midiDetach() { midi_.midiDetach(); }
    virtual void buildFactoryProgramList() { presets_.buildFactoryProgramList(); }
    // Registers parameter 103, after every other parameter.
    void addLatencyReportParameter();
    // Sends the processor the MIDI curve table.
    void sendMidiCurves() override { midi_.sendMidiCurves(); }

    // setParamNormalized routes stored values of these ids here.
    std::uint32_t applyAmpChannelChange() override { return amp_.applyAmpChannelChange(); }
    virtual void selectFactoryProgram(ParamValue value) { presets_.selectFactoryProgram(value); }
    virtual void midiProxyChanged(ParamID id, ParamValue value) { midi_.midiProxyChanged(id, value); }
    bool cancelMidiLearn() override { return midi_.cancelMidiLearn(); }

    // ---- The amp channels (ControllerAmp) and sound parameter registration ----
    // The channels, knob memory, titles and used channels.
    ControllerAmp& amp() override { return amp_; }
    // The amp channel parameter 300 selects; -1 without installed channels.
    int currentAmpChannel() override { return amp_.currentAmpChannel(); }
    // The amp catalogue the parameters follow: the process-wide one; a test
    // puts in its own.
    const std::vector<AmpChannel>& catalogueChannels() const override;
    const AmpParamModel& catalogueModel() const override;
    // Selects a channel as the editor and MIDI do, telling the host of 300
    // and of every knob and switch that moved; false for a bad index.
    bool selectAmpChannel(int index) override { return amp_.selectAmpChannel(index); }
    // The presets drop their kept amp section unless their apply moved it.
    void ampChannelMoved() override { presets_.ampChannelMoved(); }
    Steinberg::Vst::Parameter* addRangeParameter(const std::string& title, const std::string& units, ParamID id,
                                                 double minimum, double maximum, double defaultPlain,
                                                 int32 precision);
    Steinberg::Vst::Parameter* addToggleParameter(const std::string& title, ParamID id, bool on);
    Steinberg::Vst::Parameter* addListParameter(const std::string& title, ParamID id,
                                                const std::vector<std::string>& texts, int defaultIndex);
    // Keeps the registered default of id in defaultValues; nothing for an
    // id without a parameter.
    void recordDefaultValue(ParamID id);

    // Command dispatchers of the editor and the request messages.
    nlohmann::json presetCall(const std::string& fn, const nlohmann::json& args) override {
        return presets_.presetCall(fn, args);
    }
    nlohmann::json midiCall(const std::string& fn, const nlohmann::json& args) override {
        return midi_.midiCall(fn, args);
    }
    virtual nlohmann::json libraryCall(const std::string& fn, const nlohmann::json& args) {
        return library_.libraryCall(fn, args);
    }
    nlohmann::json veshChain(const std::string& fn, const nlohmann::json& args) override {
        return chain_.veshChain(fn, args);
    }

    // ---- Capture levels, user IRs and tuner (EditorServices), forwarded to the features ----
    bool setCaptureSettings(double inputDbu, double outputDbu) override {
        return captureLevels_.setCaptureSettings(inputDbu, outputDbu);
    }
    nlohmann::json captureSettingsJson() override { return captureLevels_.captureSettingsJson(); }
    bool loadUserIr(int slot, const std::string& path, std::string& error) override {
        return library_.loadUserIr(slot, path, error);
    }
    nlohmann::json userIrInfo(int slot) const override { return library_.userIrInfo(slot); }
    std::string userIrPath(int slot) const override { return library_.userIrPath(slot); }
    bool ensureTunerFeed() override { return tuner_.ensureTunerFeed(); }
    bool setTunerActive(bool on) override { return tuner_.setTunerActive(on); }
    bool isTunerActive() const override { return tuner_.isTunerActive(); }
    TunerReading tunerReading() const override { return tuner_.tunerReading(); }
    double tunerReference() const override { return tuner_.tunerReference(); }
    bool isTunerMuted() const override { return tuner_.isTunerMuted(); }
    void setTunerSettings(const TunerSettings& settings) override { tuner_.setTunerSettings(settings); }
    TunerSettings tunerSettings() override { return tuner_.tunerSettings(); }
    // The processor's feed key and the feed, the analyser, reference and mute.
    ControllerTuner& tuner() { return tuner_; }
    const AmpMemory& ampChannelMemory() const override { return amp_.ampMemory; }
    // The preset's missing package, else the restored state's.
    std::string missingAmpPackage() const override;
    Steinberg::Vst::EditController* editController() override { return this; }
    const OlvarenVeshController* windowOwner() const override { return this; }

    // The editor's binding objects and views.
    ControllerEditor& editor() { return editor_; }

private:
    // Declared before every other member, so its binding objects go last.
    ControllerEditor editor_{*this};

    ControllerTuner tuner_{*this};
    ControllerCaptureLevels captureLevels_{*this};

public:
    // Registered default normalised value of every sound parameter.
    std::map<ParamID, double> defaultValues;

    // Presets and the factory program list (ControllerPresets).
    ControllerPresets& presets() { return presets_; }
    // Loads a preset file as the "load" command does.
    nlohmann::json loadPresetFile(const std::filesystem::path& file) override { return presets_.loadPresetFile(file); }
    // The amp model the channel and amp actions read.
    const AmpParamModel& midiAmpModel() override;
    std::string currentPresetName() const override { return presets_.presetName; }

    // ParameterEdits and ProcessorLink (controller_feature_host.cpp).
    Steinberg::Vst::ParameterContainer& parameterList() override { return parameters; }
    Steinberg::Vst::Parameter* parameterObject(ParamID id) override { return getParameterObject(id); }
    ParamValue normalizedValue(ParamID id) override { return getParamNormalized(id); }
    void setRoutedValue(ParamID id, ParamValue value) override { setParamNormalized(id, value); }
    void storeValue(ParamID id, ParamValue value) override { EditControllerEx1::setParamNormalized(id, value); }
    void beginHostEdit(ParamID id) override { beginEdit(id); }
    void performHostEdit(ParamID id, ParamValue value) override { performEdit(id, value); }
    void endHostEdit(ParamID id) override { endEdit(id); }
    void restartHost(int32 flags) override;
    Steinberg::IPtr<Steinberg::Vst::IMessage> newMessage() override;
    void sendToProcessor(Steinberg::Vst::IMessage* message) override { sendMessage(message); }

    ControllerMidi& midi() { return midi_; }

    std::string applicationName = "OlvarenVesh";

    // ---- The capture chain (ControllerChain) ----
    static constexpr int kChainSlots = ControllerChain::kChainSlots;
    // The restore of the processor state rebuilds the chain through these.
    void restoreChainState(const ProcessorStateTail& tail) { chain_.restoreChainState(tail); }
    void refreshChainLatency() { chain_.refreshChainLatency(); }
    // ChainHost; hasAmpChannels is what a test replaces.
    bool hasAmpChannels() override;
    TunerFeed* linkedTunerFeed() override { return tuner_.linkedFeed(); }
    bool beginGroupEdit() override;
    void endGroupEdit() override { finishGroupEdit(); }
    // ChainHost and LibraryHost.
    void markDirty() override { setDirty(true); }
    ControllerChain& chain() override { return chain_; }
    // The user IR slots and the VeshLibrary dispatcher (ControllerLibrary).
    ControllerLibrary& library() override { return library_; }

    // PresetHost: the registered defaults, the rename MIDI's recall follows,
    // the host's program list and unit records.
    const std::map<ParamID, double>& registeredDefaults() const override { return defaultValues; }
    void presetFileRenamed(const std::filesystem::path& from, const std::filesystem::path& to) override {
        midi_.midiPresetRenamed(from, to);
    }
    void addHostProgramList(Steinberg::Vst::ProgramList* list) override { addProgramList(list); }
    void addHostUnit(Steinberg::Vst::Unit* unit) override { addUnit(unit); }

    // --- Controller state and processor state (controller_state*.cpp, controller_component_state.cpp) ---
    tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    // The number of values of the processor state stream, by its order.
    int countParamValues() const;
    // Preset steps a test may replace; the presets feature and the state
    // stream call them through PresetHost.
    bool isPresetModified() override { return presets_.isPresetModified(); }
    int factoryProgramCount() override { return presets_.factoryProgramCount(); }
    std::filesystem::path factoryPresetsFolder() override;
    nlohmann::json migrateReferenceSections(const nlohmann::json& reference, int revision) override {
        return presets_.migrateReferenceSections(reference, revision);
    }
    // The installed variant whose model files declare this channel id.
    virtual bool findVariantByModelChannel(const std::string& modelChannelId, int& channel,
                                           std::array<int, 4>& options);
    // --- end of the state block ---

private:
    ControllerAmp amp_{*this};
    ControllerMidi midi_{*this};
    ControllerChain chain_{*this};
    ControllerLibrary library_{*this};
    ControllerPresets presets_{*this};
};

}  // namespace OlvarenVesh
