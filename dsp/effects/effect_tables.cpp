/*
 * Holds the constant parameter rows of the pedals, one array per pedal. Rows are found by
 * position, so moving one changes which parameter an index addresses. A choice row also carries
 * the number of its labels and a pointer to them, and its upper limit is that number less one.
 */
#include "dsp/effects/effect_tables.h"

namespace vesh::dsp {

namespace {

// The position of a label is its choice value: the note default 0.8 over 0 to 5 lands on 4, which
// is "1/4".
constexpr const char* kDelayNotes[] = {"1/16T", "1/16", "1/8T", "1/8", "1/4", "1/4T"};
constexpr const char* kHallModes[] = {"Plate", "Room", "Hall", "Chamber", "Shimmer"};

constexpr ParamKind kLin = ParamKind::Linear;

}  // namespace

// The array sizes come from the header: a surplus row does not compile, but a forgotten one may go
// unnoticed.
const ParamInfo kNoiseGateParams[kNoiseGateParamCount] = {
    {"threshold", "Threshold", 0.0f, -90.0, -20.0, "dB", kLin, 0, nullptr},
};

const ParamInfo kCompressorParams[kCompressorParamCount] = {
    {"sensitivity", "Sensitivity", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"output", "Output", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
};

// Read linearly, the time default 0.4 stands for 20 + 0.4 * 1180 = 492 ms.
const ParamInfo kDelayParams[kDelayParamCount] = {
    {"sync", "Sync", 0.0f, 0.0, 1.0, "", ParamKind::Toggle, 0, nullptr},
    {"note", "Note", 0.8f, 0.0, 5.0, "", ParamKind::Choice, 6, kDelayNotes},
    {"time", "Time", 0.4f, 20.0, 1200.0, "ms", kLin, 0, nullptr},
    {"feedback", "Feedback", 0.35f, 0.0, 88.0, "%", kLin, 0, nullptr},
    {"mix", "Mix", 0.3f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"mod_rate", "Mod Rate", 0.15f, 0.05, 6.0, "Hz", kLin, 0, nullptr},
    {"mod_depth", "Mod Depth", 0.0f, 0.0, 8.0, "ms", kLin, 0, nullptr},
};

const ParamInfo kSpringReverbParams[kSpringReverbParamCount] = {
    {"mix", "Mix", 0.35f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"decay", "Decay", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"tone", "Tone", 0.3f, 0.0, 100.0, "%", kLin, 0, nullptr},
};

const ParamInfo kHallReverbParams[kHallReverbParamCount] = {
    {"mix", "Mix", 0.35f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"decay", "Decay", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"tone", "Tone", 0.3f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"mode", "Mode", 0.5f, 0.0, 4.0, "", ParamKind::Choice, 5, kHallModes},
};

const ParamInfo kFlangerParams[kFlangerParamCount] = {
    {"rate", "Rate", 0.5f, 0.2, 8.0, "Hz", kLin, 0, nullptr},
    {"range", "Range", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"color", "Color", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
    {"filter_matrix", "Filter Matrix", 0.0f, 0.0, 1.0, "", ParamKind::Toggle, 0, nullptr},
    {"mix", "Mix", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
};

const ParamInfo kPhaserParams[kPhaserParamCount] = {
    {"speed", "Speed", 0.5f, 0.6, 6.0, "Hz", ParamKind::Logarithmic, 0, nullptr},
    {"depth", "Depth", 0.5f, 0.0, 100.0, "%", kLin, 0, nullptr},
};

}  // namespace vesh::dsp
