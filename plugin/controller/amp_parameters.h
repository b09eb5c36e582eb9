#pragma once

// Parameter classes that make the generic amp knobs, amp switches and cab
// microphone selectors read like the amp and IR pack currently selected,
// and the mapped range used by the logarithmic gate and filter parameters.

#include <atomic>
#include <string>

#include "sdk/vst3/helpers/parameter.h"

namespace OlvarenVesh {

class ControllerAmp;
class OlvarenVeshController;

// A range whose plain value is a function of the normalised value; the
// SDK's value texts and text entry pass through the two functions.
class MappedRangeParameter : public Steinberg::Vst::RangeParameter {
public:
    using Map = double (*)(double);

    MappedRangeParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID id,
                         const Steinberg::Vst::TChar* units, double minPlain, double maxPlain, double defaultPlain,
                         Steinberg::int32 precision, Map plainFromNormalized, Map normalizedFromPlain);

    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const override;

private:
    Map plainFrom_;
    Map normalizedFrom_;
};

// One of the twelve amp knobs: plain 0..10 for the host, shown over the
// current knob's display range. The range is replaced on the UI thread while
// a host thread may print values, hence the atomics; the pair is not
// replaced as one unit.
class AmpKnobParameter : public Steinberg::Vst::RangeParameter {
public:
    explicit AmpKnobParameter(int knob);

    void setDisplayRange(double minimum, double maximum);
    double displayMinimum() const { return minimum_.load(std::memory_order_relaxed); }
    double displayMaximum() const { return maximum_.load(std::memory_order_relaxed); }

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& normalized) const override;

private:
    std::atomic<double> minimum_{0.0};
    std::atomic<double> maximum_{100.0};
};

// One of the four amp switches; its texts come from the current amp.
class AmpSwitchParameter : public Steinberg::Vst::Parameter {
public:
    AmpSwitchParameter(const ControllerAmp* amp, int sw, double defaultNormalized);

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar*, Steinberg::Vst::ParamValue&) const override { return false; }

private:
    const ControllerAmp* amp_;
    int switch_;
};

// One of the five selectors (position, microphone, offset, distance,
// preamp) of cab microphone 1 or 2; its texts come from the IR pack of that
// microphone's cab code.
class CabSelectorParameter : public Steinberg::Vst::Parameter {
public:
    CabSelectorParameter(OlvarenVeshController* controller, const Steinberg::Vst::TChar* title,
                         Steinberg::Vst::ParamID id, double defaultNormalized, int mic, int selector);

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar*, Steinberg::Vst::ParamValue&) const override { return false; }

private:
    OlvarenVeshController* controller_;
    int mic_;
    int selector_;
};

// Ids of the cab code list and of the five selectors of microphone m (0, 1),
// in selector order.
Steinberg::Vst::ParamID cabCodeParamId(int mic);
const Steinberg::Vst::ParamID* cabSelectorParamIds(int mic);

}  // namespace OlvarenVesh
