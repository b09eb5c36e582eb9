/*
 * Defines how the amp and cab parameters convert between normalised values, plain values and text.
 * Knobs keep a fixed plain range but show and parse text over a separate display range that can be
 * changed later. Switches and cab selectors store no labels: they look one up each time text is
 * wanted, so it follows the current amp channel or cab code.
 */
#include "plugin/controller/amp_parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plugin/cab/packs/cab_selection_queries.h"
#include "plugin/controller/controller_amp.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// NaN is turned into 0 first, because std::clamp would return it unchanged.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

void writeText(const std::string& text, String128 out) { StringConvert::convertTruncated(text, out, 128); }

std::u16string numbered(const char* prefix, int n) {
    return StringConvert::convert(std::string(prefix) + std::to_string(n));
}

// The position in each array is the selector index, so the order matters: the second id, 425 or
// 426, is out of numeric sequence.
constexpr std::array<ParamID, 5> kMic1Selectors = {402, 425, 403, 404, 405};
constexpr std::array<ParamID, 5> kMic2Selectors = {410, 426, 411, 412, 413};

}  // namespace

// Any mic other than 0 counts as the second one, here and in cabSelectorParamIds.
ParamID cabCodeParamId(int mic) { return mic == 0 ? 401 : 409; }

const ParamID* cabSelectorParamIds(int mic) { return mic == 0 ? kMic1Selectors.data() : kMic2Selectors.data(); }

MappedRangeParameter::MappedRangeParameter(const TChar* title, ParamID id, const TChar* units, double minPlain,
                                           double maxPlain, double defaultPlain, int32 precision,
                                           Map plainFromNormalized, Map normalizedFromPlain)
    : RangeParameter(title, id, units, minPlain, maxPlain, minPlain, 0, ParameterInfo::kCanAutomate, kRootUnitId,
                     nullptr),
      plainFrom_(plainFromNormalized),
      normalizedFrom_(normalizedFromPlain) {
    // The real default is set here, not in the base constructor, because toNormalized needs the
    // map members, which are initialised after the base.
    info.defaultNormalizedValue = valueNormalized = toNormalized(defaultPlain);
    setPrecision(precision);
}

ParamValue MappedRangeParameter::toPlain(ParamValue normalized) const { return plainFrom_(clamp01(normalized)); }

ParamValue MappedRangeParameter::toNormalized(ParamValue plain) const {
    // The bounds may be given in either order, while std::clamp needs the lower one first. NaN
    // counts as the lower bound.
    const double lo = std::min(minPlain, maxPlain), hi = std::max(minPlain, maxPlain);
    return clamp01(normalizedFrom_(std::isnan(plain) ? lo : std::clamp(plain, lo, hi)));
}

AmpKnobParameter::AmpKnobParameter(int knob)
    : RangeParameter(numbered("Amp Knob ", knob + 1).c_str(), static_cast<ParamID>(302 + knob), u"%", 0.0, 10.0,
                     5.0, 0, ParameterInfo::kCanAutomate, kRootUnitId, nullptr) {
    setPrecision(1);
}

void AmpKnobParameter::setDisplayRange(double minimum, double maximum) {
    minimum_.exchange(minimum, std::memory_order_relaxed);
    maximum_.exchange(maximum, std::memory_order_relaxed);
}

void AmpKnobParameter::toString(ParamValue normalized, String128 string) const {
    if (!string) return;
    const double lo = displayMinimum(), hi = displayMaximum();
    const double value = lo + (hi - lo) * clamp01(normalized);
    char text[128];
    // A range narrower than 100 gets one decimal: 0.5 reads "50" over 0 to 100 and "40.0" over 20
    // to 60.
    std::snprintf(text, sizeof text, "%.*f", std::fabs(hi - lo) < 100.0 ? 1 : 0, value);
    writeText(text, string);
}

bool AmpKnobParameter::fromString(const TChar* string, ParamValue& normalized) const {
    if (!string) return false;
    char text[64] = {};
    // At most 63 characters are taken, leaving room for the terminator. A character above 127
    // becomes '?', which the number parser cannot consume, so such text is refused below.
    for (int i = 0; i < 63 && string[i] != 0; ++i)
        text[i] = string[i] > 127 ? '?' : static_cast<char>(string[i]);
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '%') ++end;
    const double lo = displayMinimum(), hi = displayMaximum();
    // Nothing may follow the number but spaces and percent signs, and a rising range keeps the
    // division below from dividing by zero. Over 20 to 60, "30 %" gives 0.25 and "80" is clamped
    // to 1.
    if (*end != 0 || !std::isfinite(number) || !(lo < hi)) return false;
    normalized = clamp01((number - lo) / (hi - lo));
    return true;
}

// A step count of 3 means four positions, matching the four steps in
// ControllerAmp::switchPositionName.
AmpSwitchParameter::AmpSwitchParameter(const ControllerAmp* amp, int sw, double defaultNormalized)
    : Parameter(numbered("Amp Switch ", sw + 1).c_str(), static_cast<ParamID>(314 + sw), nullptr, defaultNormalized,
                3, ParameterInfo::kCanAutomate | ParameterInfo::kIsList, kRootUnitId, nullptr),
      amp_(amp),
      switch_(sw) {}

void AmpSwitchParameter::toString(ParamValue normalized, String128 string) const {
    if (!string) return;
    writeText(amp_ ? amp_->switchPositionName(switch_, normalized) : std::string("--"), string);
}

CabSelectorParameter::CabSelectorParameter(OlvarenVeshController* controller, const TChar* title, ParamID id,
                                           double defaultNormalized, int mic, int selector)
    : Parameter(title, id, nullptr, defaultNormalized, 0, ParameterInfo::kCanAutomate, kRootUnitId, nullptr),
      controller_(controller),
      mic_(mic),
      selector_(selector) {}

void CabSelectorParameter::toString(ParamValue normalized, String128 string) const {
    if (!string) return;
    if (!controller_) return writeText("--", string);
    const double codeValue = clamp01(controller_->getParamNormalized(cabCodeParamId(mic_)));
    // Sixteen equal steps: 0.5 gives code 8, and 1.0 would give 16, so it is held at 15.
    const int code = std::min(static_cast<int>(16.0 * codeValue), 15);
    const ParamID* ids = cabSelectorParamIds(mic_);
    vesh::dsp::CabSelectorValues values{};
    for (int s = 0; s < 5; ++s)
        values[static_cast<std::size_t>(s)] = static_cast<float>(controller_->getParamNormalized(ids[s]));
    // The value being asked about replaces the current one in its own slot, so the host can get
    // the text of a position that is not set; the other four selectors keep their current values.
    values[static_cast<std::size_t>(selector_)] = static_cast<float>(clamp01(normalized));
    writeText(vesh::dsp::cabSelectorLabel(code, selector_, values), string);
}

}  // namespace OlvarenVesh
