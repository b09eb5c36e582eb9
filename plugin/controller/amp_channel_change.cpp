#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/params/amp_knobs.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/controller/amp_parameters.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr ParamID kFirstSwitchParam = 314;
constexpr std::uint32_t kKnobMask = 0xFFFu;

const AmpGroup* groupOfChannel(const AmpParamModel& model, int channel) {
    const int g = model.groupOfSlot(channel);
    if (g < 0 || static_cast<std::size_t>(g) >= model.groups.size()) return nullptr;
    return &model.groups[static_cast<std::size_t>(g)];
}

// True when the parameter's title was not already `title`.
bool retitle(Parameter* parameter, const std::string& title, std::string& stored) {
    if (title == stored) return false;
    stored = title;
    if (parameter) StringConvert::convertTruncated(title, parameter->getInfo().title, 128);
    return true;
}

}  // namespace

const std::vector<AmpChannel>& OlvarenVeshController::catalogueChannels() const { return ampChannels(); }

const AmpParamModel& OlvarenVeshController::catalogueModel() const { return ampParamModel(); }

std::string OlvarenVeshController::switchPositionName(int sw, double value) {
    const AmpGroup* group = groupOfChannel(catalogueModel(), currentAmpChannel());
    if (!group || sw < 0 || static_cast<std::size_t>(sw) >= group->switches.size()) return "--";
    const AmpSwitch& s = group->switches[static_cast<std::size_t>(sw)];
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    const int position = std::min(static_cast<int>(4.0 * v), 3);
    if (static_cast<std::size_t>(position) >= s.optionLabels.size()) return "--";
    const int option = group->optionForNormalized(sw, v);
    if (option < 0 || static_cast<std::size_t>(option) >= s.optionLabels.size()) return "--";
    return s.optionLabels[static_cast<std::size_t>(option)];
}

bool OlvarenVeshController::selectAmpChannel(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= catalogueChannels().size()) return false;
    beginEdit(kAmpChannelParam);
    const ParamValue v = static_cast<double>(std::min(index, 31)) / 31.0;
    EditControllerEx1::setParamNormalized(kAmpChannelParam, v);
    const std::uint32_t mask = applyAmpChannelChange();
    performEdit(kAmpChannelParam, v);
    endEdit(kAmpChannelParam);
    auto tell = [&](ParamID id) {
        beginEdit(id);
        performEdit(id, getParamNormalized(id));
        endEdit(id);
    };
    for (int k = 0; k < kAmpKnobs; ++k)
        if (mask & (1u << k)) tell(kFirstAmpKnobParam + static_cast<ParamID>(k));
    for (int j = 0; j < kAmpSwitches; ++j)
        if (mask & (1u << (16 + j))) tell(kFirstSwitchParam + static_cast<ParamID>(j));
    return true;
}

std::uint32_t OlvarenVeshController::applyAmpChannelChange() {
    const int channel = currentAmpChannel();
    if (channel < 0 || channel == rememberedAmpChannel) return 0;
    const AmpParamModel& model = catalogueModel();

    std::array<float, kAmpKnobs> knobs{};
    for (int k = 0; k < kAmpKnobs; ++k)
        knobs[static_cast<std::size_t>(k)] =
            static_cast<float>(getParamNormalized(kFirstAmpKnobParam + static_cast<ParamID>(k)));
    const std::uint32_t knobMask =
        swapSlotKnobs(ampMemory, model, rememberedAmpChannel, channel, knobs.data()) & kKnobMask;

    std::array<float, kAmpSwitches> switches{};
    for (int j = 0; j < kAmpSwitches; ++j)
        switches[static_cast<std::size_t>(j)] =
            static_cast<float>(getParamNormalized(kFirstSwitchParam + static_cast<ParamID>(j)));
    const std::uint32_t switchMask =
        swapGroupSwitches(ampMemory, model, rememberedAmpChannel, channel, switches.data()) & 0xFu;

    rememberedAmpChannel = channel;
    markChannelUsed(channel);
    // The kept amp section no longer describes the sound once the user picks
    // a channel; a preset apply that moves the channel keeps it.
    if (!presets_.applyingPreset && !presets_.dormantAmp.is_null()) {
        presets_.dormantAmp = nullptr;
        presets_.missingAmp.clear();
        presets_.presetNotes.clear();
    }

    for (int k = 0; k < kAmpKnobs; ++k)
        if (knobMask & (1u << k))
            EditControllerEx1::setParamNormalized(kFirstAmpKnobParam + static_cast<ParamID>(k),
                                                  knobs[static_cast<std::size_t>(k)]);
    for (int j = 0; j < kAmpSwitches; ++j)
        if (switchMask & (1u << j))
            EditControllerEx1::setParamNormalized(kFirstSwitchParam + static_cast<ParamID>(j),
                                                  switches[static_cast<std::size_t>(j)]);
    updateAmpParameterTitles(true);
    return (switchMask << 16) | knobMask;
}

void OlvarenVeshController::updateAmpParameterTitles(bool notify) {
    const int channel = currentAmpChannel();
    const std::vector<AmpChannel>& channels = catalogueChannels();
    const std::vector<vesh::KnobInfo>* knobList =
        channel >= 0 && static_cast<std::size_t>(channel) < channels.size()
            ? &channels[static_cast<std::size_t>(channel)].knobs
            : nullptr;
    bool rangeChanged = false, titleChanged = false;

    for (int k = 0; k < kAmpKnobs; ++k) {
        std::string title = "Amp Knob " + std::to_string(k + 1);
        double lo = 0.0, hi = 100.0;
        if (knobList && knobList->size() > static_cast<std::size_t>(k)) {
            const vesh::KnobInfo& knob = (*knobList)[static_cast<std::size_t>(k)];
            title = "Amp " + knobLabel(knob);
            const KnobRange range = knobTrainRangePercent(knob);
            lo = range.min;
            hi = range.max;
        }
        Parameter* parameter = getParameterObject(kFirstAmpKnobParam + static_cast<ParamID>(k));
        if (auto* ampKnob = dynamic_cast<AmpKnobParameter*>(parameter)) {
            if (ampKnob->displayMinimum() != lo || ampKnob->displayMaximum() != hi) rangeChanged = true;
            ampKnob->setDisplayRange(lo, hi);
        }
        if (retitle(parameter, title, knobTitles[static_cast<std::size_t>(k)])) titleChanged = true;
    }

    const AmpGroup* group = channel >= 0 ? groupOfChannel(catalogueModel(), channel) : nullptr;
    for (int j = 0; j < kAmpSwitches; ++j) {
        std::string title = "Amp Switch " + std::to_string(j + 1);
        if (group && group->switches.size() > static_cast<std::size_t>(j))
            title = "Amp " + group->switches[static_cast<std::size_t>(j)].label;
        if (retitle(getParameterObject(kFirstSwitchParam + static_cast<ParamID>(j)), title,
                    switchTitles[static_cast<std::size_t>(j)]))
            titleChanged = true;
    }

    const int32 flags = (rangeChanged ? kParamValuesChanged : 0) | (titleChanged ? kParamTitlesChanged : 0);
    if (flags != 0 && notify && componentHandler) componentHandler->restartComponent(flags);
}

std::string OlvarenVeshController::missingAmpPackage() const {
    return presets_.missingAmp.empty() ? stateMissingPackage : presets_.missingAmp;
}

}  // namespace OlvarenVesh
