/*
 * Moves the amp between catalogue channels and keeps knob and switch values, titles and the host
 * in step. startAmp records the current knobs and channel; afterwards applyAmpChannelChange
 * compares the current channel with the remembered one, swaps values through the amp memory and
 * returns a mask of the parameters it stored. selectAmpChannel wraps such a change in host edits,
 * the channel first and then each parameter in the mask. Titles and display ranges follow the
 * channel, and a host restart is requested only when one of them differs.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/params/amp_knobs.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_param_model.h"
#include "plugin/controller/amp_parameters.h"
#include "plugin/controller/controller_amp.h"
#include "plugin/controller/interfaces/amp_host.h"
#include "plugin/processor/param_table.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Twelve low bits, one per knob; in the combined mask the switches start at bit 16.
constexpr std::uint32_t kKnobMask = 0xFFFu;

const AmpGroup* groupOfChannel(const AmpParamModel& model, int channel) {
    const int g = model.groupOfSlot(channel);
    if (g < 0 || static_cast<std::size_t>(g) >= model.groups.size()) return nullptr;
    return &model.groups[static_cast<std::size_t>(g)];
}

// True when the parameter's title was not already `title`.
bool retitle(Parameter* parameter, const std::string& title, std::string& stored) {
    // The comparison uses the caller's full copy, because the parameter's own title may have been
    // cut to fit and would then differ every time.
    if (title == stored) return false;
    stored = title;
    if (parameter) StringConvert::convertTruncated(title, parameter->getInfo().title, 128);
    return true;
}

}  // namespace

void ControllerAmp::startAmp() {
    std::array<float, kAmpKnobs> knobs{};
    for (int k = 0; k < kAmpKnobs; ++k)
        knobs[static_cast<std::size_t>(k)] =
            static_cast<float>(host_.normalizedValue(kFirstAmpKnobParam + static_cast<ParamID>(k)));
    const int channel = host_.currentAmpChannel();
    // From here on, a change to this same channel counts as no move.
    rememberedAmpChannel = channel;
    const AmpParamModel& model = host_.catalogueModel();
    resetAmpMemory(ampMemory, model, knobs.data(), channel);
    AmpParamModel::defaultSwitchPositions(ampMemory, model);

    // With false the titles and ranges are set without a restart request to the host.
    host_.updateAmpParameterTitles(false);

    const std::vector<AmpChannel>& channels = host_.catalogueChannels();
    ampChannelInfos.assign(channels.begin(), channels.end());
    usedChannels.assign(channels.size(), false);
}

int ControllerAmp::currentAmpChannel() const {
    return ampChannelFromValue(static_cast<float>(host_.normalizedValue(kAmpChannelParam)),
                               static_cast<std::int32_t>(host_.catalogueChannels().size()));
}

std::string ControllerAmp::switchPositionName(int sw, double value) const {
    const AmpGroup* group = groupOfChannel(host_.catalogueModel(), host_.currentAmpChannel());
    if (!group || sw < 0 || static_cast<std::size_t>(sw) >= group->switches.size()) return "--";
    const AmpSwitch& s = group->switches[static_cast<std::size_t>(sw)];
    // NaN has to go before the conversion to int below, and std::clamp would not remove it.
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    // Four equal steps: 0.5 gives position 2, and 1.0 would give 4, so it is held at 3.
    const int position = std::min(static_cast<int>(4.0 * v), 3);
    // The position itself must lie within the options: with two options, 0.6 is position 2 and
    // reads "--" without asking the group.
    if (static_cast<std::size_t>(position) >= s.optionLabels.size()) return "--";
    const int option = group->optionForNormalized(sw, v);
    if (option < 0 || static_cast<std::size_t>(option) >= s.optionLabels.size()) return "--";
    return s.optionLabels[static_cast<std::size_t>(option)];
}

bool ControllerAmp::selectAmpChannel(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= host_.catalogueChannels().size()) return false;
    host_.beginHostEdit(kAmpChannelParam);
    // The channel is spread over 31 steps, so index 5 is stored as 5/31, about 0.161.
    const ParamValue v = static_cast<double>(std::min(index, 31)) / 31.0;
    // The value is stored before the change is applied, since the change works from the current
    // channel. The host hears of the channel only after the new knob and switch values are in
    // place.
    host_.storeValue(kAmpChannelParam, v);
    const std::uint32_t mask = host_.applyAmpChannelChange();
    host_.performHostEdit(kAmpChannelParam, v);
    host_.endHostEdit(kAmpChannelParam);
    // Each changed parameter gets its own begin, perform and end, opened after the channel's edit
    // has closed, so the host can record them as separate edits.
    auto tell = [&](ParamID id) {
        host_.beginHostEdit(id);
        host_.performHostEdit(id, host_.normalizedValue(id));
        host_.endHostEdit(id);
    };
    for (int k = 0; k < kAmpKnobs; ++k)
        if (mask & (1u << k)) tell(kFirstAmpKnobParam + static_cast<ParamID>(k));
    // Switch bits sit 16 above the knob bits: a mask of 0x20001 reports knob 0 and switch 1.
    for (int j = 0; j < kAmpSwitches; ++j)
        if (mask & (1u << (16 + j))) tell(kFirstAmpSwitchParam + static_cast<ParamID>(j));
    return true;
}

std::uint32_t ControllerAmp::applyAmpChannelChange() {
    const int channel = host_.currentAmpChannel();
    // A repeated call for the same channel stops here, so values are swapped once per move.
    if (channel < 0 || channel == rememberedAmpChannel) return 0;
    const AmpParamModel& model = host_.catalogueModel();

    std::array<float, kAmpKnobs> knobs{};
    for (int k = 0; k < kAmpKnobs; ++k)
        knobs[static_cast<std::size_t>(k)] =
            static_cast<float>(host_.normalizedValue(kFirstAmpKnobParam + static_cast<ParamID>(k)));
    // The array goes in with the current values; for each bit in the returned mask it then holds
    // the value to store for the new channel. The switches below work the same way.
    const std::uint32_t knobMask =
        swapSlotKnobs(ampMemory, model, rememberedAmpChannel, channel, knobs.data()) & kKnobMask;

    std::array<float, kAmpSwitches> switches{};
    for (int j = 0; j < kAmpSwitches; ++j)
        switches[static_cast<std::size_t>(j)] =
            static_cast<float>(host_.normalizedValue(kFirstAmpSwitchParam + static_cast<ParamID>(j)));
    const std::uint32_t switchMask =
        swapGroupSwitches(ampMemory, model, rememberedAmpChannel, channel, switches.data()) & 0xFu;

    // Both swaps need the old channel, so it is replaced only now. It is replaced before the host
    // calls, so that one leading back here would find no move.
    rememberedAmpChannel = channel;
    host_.markChannelUsed(channel);
    host_.ampChannelMoved();

    for (int k = 0; k < kAmpKnobs; ++k)
        if (knobMask & (1u << k))
            host_.storeValue(kFirstAmpKnobParam + static_cast<ParamID>(k), knobs[static_cast<std::size_t>(k)]);
    for (int j = 0; j < kAmpSwitches; ++j)
        if (switchMask & (1u << j))
            host_.storeValue(kFirstAmpSwitchParam + static_cast<ParamID>(j), switches[static_cast<std::size_t>(j)]);
    host_.updateAmpParameterTitles(true);
    return (switchMask << 16) | knobMask;
}

// Controls the channel does not have return to a numbered title, and such knobs to a 0 to 100
// range, so nothing of the previous channel lingers.
void ControllerAmp::updateAmpParameterTitles(bool notify) {
    const int channel = host_.currentAmpChannel();
    const std::vector<AmpChannel>& channels = host_.catalogueChannels();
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
        Parameter* parameter = host_.parameterObject(kFirstAmpKnobParam + static_cast<ParamID>(k));
        if (auto* ampKnob = dynamic_cast<AmpKnobParameter*>(parameter)) {
            // Compared before the new range is set. A new range changes the text of an unmoved
            // knob: 0.5 reads 50 over 0 to 100 but 40 over 20 to 60, hence the values flag at the
            // end.
            if (ampKnob->displayMinimum() != lo || ampKnob->displayMaximum() != hi) rangeChanged = true;
            ampKnob->setDisplayRange(lo, hi);
        }
        if (retitle(parameter, title, knobTitles[static_cast<std::size_t>(k)])) titleChanged = true;
    }

    const AmpGroup* group = channel >= 0 ? groupOfChannel(host_.catalogueModel(), channel) : nullptr;
    for (int j = 0; j < kAmpSwitches; ++j) {
        std::string title = "Amp Switch " + std::to_string(j + 1);
        if (group && group->switches.size() > static_cast<std::size_t>(j))
            title = "Amp " + group->switches[static_cast<std::size_t>(j)].label;
        if (retitle(host_.parameterObject(kFirstAmpSwitchParam + static_cast<ParamID>(j)), title,
                    switchTitles[static_cast<std::size_t>(j)]))
            titleChanged = true;
    }

    // Both reasons travel in one request. Without notify the titles and ranges are still updated,
    // only silently.
    const int32 flags = (rangeChanged ? kParamValuesChanged : 0) | (titleChanged ? kParamTitlesChanged : 0);
    if (flags != 0 && notify) host_.restartHost(flags);
}

}  // namespace OlvarenVesh
