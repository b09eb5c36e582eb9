#pragma once

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "plugin/controller/interfaces/amp_host.h"
#include "plugin/controller/interfaces/processor_link.h"

namespace Steinberg::Vst {
class ProgramList;
class Unit;
}  // namespace Steinberg::Vst

namespace OlvarenVesh {

class ControllerAmp;
class ControllerChain;
class ControllerLibrary;

// What presets and the factory program list ask of the controller: its
// parameters, the processor, the amp steps (AmpHost) and the amp, chain and
// user IR features a preset restores, and the host's group edits and dirty
// flag. The steps a test replaces come back through here, so the
// replacement is seen wherever the step runs.
class PresetHost : public virtual AmpHost, public virtual ProcessorLink {
public:
    // Loads a preset file as the "load" command does.
    virtual nlohmann::json loadPresetFile(const std::filesystem::path& file) = 0;
    virtual bool isPresetModified() = 0;
    virtual int factoryProgramCount() = 0;
    virtual std::filesystem::path factoryPresetsFolder() = 0;
    // The reference sections an older controller state saved, in today's form.
    virtual nlohmann::json migrateReferenceSections(const nlohmann::json& reference, int revision) = 0;

    // Registered default normalised value of every sound parameter.
    virtual const std::map<ParamID, double>& registeredDefaults() const = 0;

    // The features a preset also restores (the amp's channel infos, knob
    // memory and used channels), and MIDI's recall of a renamed file.
    virtual ControllerAmp& amp() = 0;
    virtual ControllerChain& chain() = 0;
    virtual ControllerLibrary& library() = 0;
    virtual void presetFileRenamed(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

    // True when the host opened a group edit, which endGroupEdit closes.
    virtual bool beginGroupEdit() = 0;
    virtual void endGroupEdit() = 0;
    virtual void markDirty() = 0;
    // The host's program list and unit records; the controller owns them.
    virtual void addHostProgramList(Steinberg::Vst::ProgramList* list) = 0;
    virtual void addHostUnit(Steinberg::Vst::Unit* unit) = 0;

protected:
    ~PresetHost() = default;
};

}  // namespace OlvarenVesh
