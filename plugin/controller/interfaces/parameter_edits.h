#pragma once

#include "sdk/vst3/helpers/parameter.h"
#include "sdk/vst3/vst/vst_types.h"

namespace OlvarenVesh {

// The controller's parameter objects and its edits towards the host, for a
// feature that registers, reads or moves parameters.
class ParameterEdits {
public:
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    // The container new parameters join.
    virtual Steinberg::Vst::ParameterContainer& parameterList() = 0;
    // Null for an id without a parameter.
    virtual Steinberg::Vst::Parameter* parameterObject(ParamID id) = 0;
    virtual ParamValue normalizedValue(ParamID id) = 0;
    // As a host sets it: stored, then the controller's own routing runs.
    virtual void setRoutedValue(ParamID id, ParamValue value) = 0;
    // Stored only: no routing, and nobody is told.
    virtual void storeValue(ParamID id, ParamValue value) = 0;
    virtual void beginHostEdit(ParamID id) = 0;
    virtual void performHostEdit(ParamID id, ParamValue value) = 0;
    virtual void endHostEdit(ParamID id) = 0;
    // restartComponent with these flags; nothing without a component handler.
    virtual void restartHost(Steinberg::int32 flags) = 0;

protected:
    ~ParameterEdits() = default;
};

}  // namespace OlvarenVesh
