/*
 * Completes the model that AmpParamModel::build() makes from channel metadata with what the
 * catalogue's packages hold. Slot k belongs to catalogue channel k, so one index walks both lists,
 * and slot.group leads from a channel to the group its package describes. The result is returned
 * by value, and the accessor at the end keeps one copy for the whole process.
 */
#include <algorithm>

#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/params/amp_param_model.h"

namespace OlvarenVesh {

AmpParamModel buildAmpParamModel(const AmpCatalogue& catalogue) {
    std::vector<vesh::ChannelInfo> infos(catalogue.channels.begin(), catalogue.channels.end());
    AmpParamModel model = AmpParamModel::build(infos);

    for (std::size_t k = 0; k < catalogue.channels.size() && k < model.slots.size(); ++k) {
        const AmpChannel& channel = catalogue.channels[k];
        AmpSlot& slot = model.slots[k];
        slot.switchSelectorMask = channel.selectorMask;
        // A channel without a valid package keeps its selector mask but gets no model channel ids,
        // and leaves the group's package fields for a later channel to fill.
        if (channel.packageIndex < 0 || static_cast<std::size_t>(channel.packageIndex) >= catalogue.packages.size())
            continue;
        for (const AmpVariant& variant : channel.variants)
            if (!variant.modelChannelId.empty()) slot.modelChannelIds.push_back(variant.modelChannelId);

        AmpGroup& group = model.groups[static_cast<std::size_t>(slot.group)];
        if (!group.packageId.empty()) continue;
        // The group's first package channel in catalogue order decides.
        const veshamp::AmpPackage& package = catalogue.packages[static_cast<std::size_t>(channel.packageIndex)];
        group.packageId = package.header.packageId;
        group.version = package.header.version;
        group.kind = package.header.kind;
        for (const veshamp::ManifestSwitch& sw : package.manifest.switches) {
            if (group.switches.size() >= static_cast<std::size_t>(kAmpGroupSwitches)) break;
            AmpSwitch s;
            s.id = sw.id;
            s.label = sw.label;
            for (const veshamp::ManifestOption& option : sw.options) {
                s.optionIds.push_back(option.id);
                s.optionLabels.push_back(option.label);
            }
            s.defaultOption = sw.defaultOption;
            group.switches.push_back(std::move(s));
        }
    }
    return model;
}

AmpParamModel buildAmpParamModel() { return buildAmpParamModel(installedAmps()); }

const AmpParamModel& ampParamModel() {
    // Built once, even when several threads arrive together; a catalogue changed later does not
    // alter it.
    static const AmpParamModel model = buildAmpParamModel();
    return model;
}

}  // namespace OlvarenVesh
