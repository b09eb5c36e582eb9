#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/controller/interfaces/parameter_edits.h"
#include "plugin/controller/interfaces/processor_link.h"

namespace OlvarenVesh {

struct AmpMemory;
struct AmpParamModel;

// What the MIDI feature asks of the controller: its parameters and the
// processor, and what fired triggers do to the other features. The learn
// and curve steps come back through here, so a controller may watch them.
class MidiHost : public virtual ParameterEdits, public virtual ProcessorLink {
public:
    // Loads a preset file as the "load" command does.
    virtual nlohmann::json loadPresetFile(const std::filesystem::path& file) = 0;
    virtual nlohmann::json presetCall(const std::string& fn, const nlohmann::json& args) = 0;
    virtual std::string currentPresetName() const = 0;
    virtual bool selectAmpChannel(int index) = 0;
    virtual const AmpMemory& ampChannelMemory() const = 0;
    // The amp model the channel and amp actions read.
    virtual const AmpParamModel& midiAmpModel() = 0;
    virtual void sendMidiCurves() = 0;
    virtual bool cancelMidiLearn() = 0;

protected:
    ~MidiHost() = default;
};

}  // namespace OlvarenVesh
