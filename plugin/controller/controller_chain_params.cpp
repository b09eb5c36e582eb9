// The parameters the chain commands and the chain restore set: eight
// capture slots, the amp source and the single capture of older states, and
// the amp bypass.

#include <initializer_list>
#include <string>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Each adding method checks taken first and returns without a change when the id exists, so
// running this after a fuller registration only fills the gaps and keeps the titles, ranges and
// defaults already there.
class ChainParamAdder {
public:
    explicit ChainParamAdder(OlvarenVeshController& controller, ParameterContainer& parameters)
        : controller_(controller), parameters_(parameters) {}

    // Ids already registered (by the full sound parameter list) are left alone.
    bool taken(ParamID id) { return controller_.getParameterObject(id) != nullptr; }

    // min, max and def are plain values; RangeParameter does the scaling to the host's 0..1. With
    // -24, 24 and 0 the default is stored as 0.5.
    void range(const std::string& title, const char* units, ParamID id, double min, double max, double def,
               int32 precision) {
        if (taken(id)) return;
        const std::u16string t = StringConvert::convert(title);
        const std::u16string u = StringConvert::convert(units);
        auto* p = new RangeParameter(t.c_str(), id, u.c_str(), min, max, def, 0, ParameterInfo::kCanAutomate);
        p->setPrecision(precision);
        // The container takes ownership of the raw pointer, so nothing here deletes it.
        parameters_.addParameter(p);
    }

    // A step count of 1 makes this a two-state parameter, with off at 0.0 and on at 1.0.
    void toggle(const std::string& title, ParamID id, bool on) {
        if (taken(id)) return;
        const std::u16string t = StringConvert::convert(title);
        parameters_.addParameter(new Parameter(t.c_str(), id, nullptr, on ? 1.0 : 0.0, 1, ParameterInfo::kCanAutomate));
    }

    void list(const std::string& title, ParamID id, std::initializer_list<const char*> texts, int defaultIndex) {
        if (taken(id)) return;
        const std::u16string t = StringConvert::convert(title);
        auto* p = new StringListParameter(t.c_str(), id);
        for (const char* text : texts) {
            String128 entry{};
            StringConvert::convertTruncated(text, entry, 128);
            p->appendString(entry);
        }
        // A list of n texts has n - 1 steps, and an index becomes index / steps: "Normalized",
        // index 1 of three texts, gives 1 / 2 = 0.5. A list of one text would divide by zero, so
        // it takes 0.0.
        const int steps = static_cast<int>(texts.size()) - 1;
        const double def = steps > 0 ? static_cast<double>(defaultIndex) / steps : 0.0;
        // The default and the current value are set separately. Without the first,
        // setGroupDefaults would later store a different value from the one the parameter starts
        // with.
        p->getInfo().defaultNormalizedValue = def;
        p->setNormalized(def);
        parameters_.addParameter(p);
    }

    // Overwrites the flags instead of adding to them, so kCanAutomate is dropped as well. An id
    // with no parameter is ignored.
    void hide(ParamID id) {
        if (Parameter* p = controller_.getParameterObject(id))
            p->getInfo().flags = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
    }

private:
    OlvarenVeshController& controller_;
    ParameterContainer& parameters_;
};

}  // namespace

void OlvarenVeshController::registerChainParameters() {
    ChainParamAdder add(*this, parameters);
    for (int s = 0; s < kChainSlots; ++s) {
        // Each slot uses base + 0 to base + 8. The stride must stay at 9 or more, or the next
        // slot's ids would already be taken and silently skipped. Titles count from one: slot 2
        // gives "NAM 3 Bypass".
        const ParamID base = kFirstChainSlotParam + kChainSlotParamStride * static_cast<ParamID>(s);
        const std::string prefix = "NAM " + std::to_string(s + 1) + " ";
        add.toggle(prefix + "Bypass", base + 0, false);
        add.range(prefix + "In", "dB", base + 1, -24.0, 24.0, 0.0, 1);
        add.range(prefix + "Out", "dB", base + 2, -24.0, 24.0, 0.0, 1);
        add.list(prefix + "Output", base + 3, {"Raw", "Normalized", "Calibrated"}, 0);
        add.toggle(prefix + "Calibrate Input", base + 4, false);
        add.toggle(prefix + "EQ", base + 5, true);
        add.range(prefix + "Bass", "%", base + 6, 0.0, 100.0, 50.0, 0);
        add.range(prefix + "Middle", "%", base + 7, 0.0, 100.0, 50.0, 0);
        add.range(prefix + "Treble", "%", base + 8, 0.0, 100.0, 50.0, 0);
    }

    // 318 to 326 only carry the values of older states: hidden and read-only.
    const bool olderTaken = add.taken(kAmpSourceParam);
    add.list("Amp Source", kAmpSourceParam, {"Amp", "Capture"}, 0);
    add.range("Capture Gain", "dB", 319, -24.0, 24.0, 0.0, 1);
    add.range("Capture Level", "dB", 320, -24.0, 24.0, 0.0, 1);
    add.range("Capture Bass", "", 321, 0.0, 10.0, 5.0, 1);
    add.range("Capture Middle", "", 322, 0.0, 10.0, 5.0, 1);
    add.range("Capture Treble", "", 323, 0.0, 10.0, 5.0, 1);
    add.toggle("Capture EQ", 324, true);
    add.list("Capture Output", 325, {"Raw", "Normalized", "Calibrated"}, 1);
    add.toggle("Capture Calibrate Input", 326, false);
    // olderTaken was read before the first add above, since afterwards kAmpSourceParam exists in
    // either case. Parameters that an earlier registration made keep their own flags.
    if (!olderTaken)
        for (ParamID id = kAmpSourceParam; id <= 326; ++id) add.hide(id);
    add.toggle("Amp Bypass", kAmpBypassParam, false);
}

}  // namespace OlvarenVesh
