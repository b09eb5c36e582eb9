/*
 * Hook overrides append one line per call to a shared vector, so the order of the lines is the
 * order of the calls. Some overrides log and stop, which leaves the base class's step undone; the
 * others log first and then run the base version, so its effects still happen. The peer works on
 * the receiving side: it copies each non-null message into a list that a test reads afterwards.
 * Neither collection is cleared here, so entries from setup stay in front unless the test removes
 * them.
 */
#pragma once

// A controller whose lifecycle hooks and dispatchers write into a log, and
// a peer that keeps the messages it is sent, so a test sees what the
// controller did and in which order.

#include <string>
#include <vector>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/helpers/component_base.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace vesh::test {

class RecordingController : public OlvarenVesh::OlvarenVeshController {
public:
    using OlvarenVeshController::parameters;

    // Step count 0 makes the parameter continuous. A test needs this because
    // registerSoundParameters below does not run the base version.
    void addPlainParameter(ParamID id) { parameters.addParameter(u"Test", nullptr, 0, 0.0, 1, static_cast<int32>(id)); }

    void registerSoundParameters() override { log.push_back("registerSoundParameters"); }
    void updateAmpParameterTitles(bool notify) override {
        log.push_back(std::string("updateAmpParameterTitles ") + (notify ? "on" : "off"));
    }
    void captureDefaultValues() override { log.push_back("captureDefaultValues"); }
    // Logging before forwarding puts this line ahead of any hook that the base call triggers in
    // turn.
    void markChannelUsed(int channel) override {
        log.push_back("markChannelUsed " + std::to_string(channel));
        OlvarenVeshController::markChannelUsed(channel);
    }
    void addMidiParameters() override {
        log.push_back("addMidiParameters");
        OlvarenVeshController::addMidiParameters();
    }
    void midiAttach() override { log.push_back("midiAttach"); }
    void midiDetach() override {
        log.push_back("midiDetach");
        OlvarenVeshController::midiDetach();
    }
    void buildFactoryProgramList() override { log.push_back("buildFactoryProgramList"); }
    void sendMidiCurves() override {
        log.push_back("sendMidiCurves");
        OlvarenVeshController::sendMidiCurves();
    }

    // The hooks record the value the parameter object holds when they run.
    std::uint32_t applyAmpChannelChange() override {
        log.push_back("applyAmpChannelChange " + std::to_string(getParamNormalized(300)));
        return 0;
    }
    void selectFactoryProgram(ParamValue value) override {
        // The first number is the argument, the second what parameter 102 holds at that moment.
        // Both at 0.5 give "selectFactoryProgram 0.500000 0.500000"; a differing second number
        // means the hook ran before the parameter took the value.
        log.push_back("selectFactoryProgram " + std::to_string(value) + " " + std::to_string(getParamNormalized(102)));
    }
    void midiProxyChanged(ParamID id, ParamValue value) override {
        log.push_back("midiProxyChanged " + std::to_string(id) + " " + std::to_string(value) + " " +
                      std::to_string(getParamNormalized(id)));
    }
    bool cancelMidiLearn() override {
        log.push_back("cancelMidiLearn");
        return OlvarenVeshController::cancelMidiLearn();
    }
    void editorDestroyed(Steinberg::Vst::EditorView* editor) override {
        log.push_back("editorDestroyed");
        OlvarenVeshController::editorDestroyed(editor);
    }

    std::vector<std::string> log;
};

// A processor stand-in: keeps every message's id and "json" text.
class RecordingPeer : public Steinberg::Vst::ComponentBase {
public:
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override {
        if (!message) return Steinberg::kInvalidArgument;
        Received r;
        if (message->getMessageID()) r.id = message->getMessageID();
        const void* data = nullptr;
        Steinberg::uint32 size = 0;
        // The size is passed on because a binary attribute has no terminator. A message without
        // "json" is still recorded, with empty text.
        if (message->getAttributes() && message->getAttributes()->getBinary("json", data, size) == Steinberg::kResultOk &&
            data)
            r.json.assign(static_cast<const char*>(data), size);
        received.push_back(r);
        return Steinberg::kResultOk;
    }
    struct Received {
        std::string id;
        std::string json;
    };
    std::vector<Received> received;
};

}  // namespace vesh::test
