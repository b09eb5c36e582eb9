// The channels played since the instance started, kept in the controller
// state by channel id so that a changed catalogue still finds them.

#include <string>
#include <utility>

#include "plugin/controller/controller_amp.h"
#include "plugin/controller/interfaces/amp_host.h"

namespace OlvarenVesh {

// The list grows on demand, so its length need not match the catalogue: marking channel 5 on an
// empty list makes six entries, the first five false.
void ControllerAmp::markChannelUsed(int channel) {
    if (channel < 0) return;
    const auto index = static_cast<std::size_t>(channel);
    if (usedChannels.size() <= index) usedChannels.resize(index + 1, false);
    usedChannels[index] = true;
}

void ControllerAmp::writeState(nlohmann::json& doc) const {
    nlohmann::json used = nlohmann::json::array();
    // Both bounds are needed because the marks can outnumber the catalogue entries, and an index
    // past the catalogue has no id to store.
    for (std::size_t i = 0; i < usedChannels.size() && i < ampChannelInfos.size(); ++i)
        if (usedChannels[i]) used.push_back(ampChannelInfos[i].channelId);
    doc["used_channels"] = std::move(used);
}

void ControllerAmp::readState(const nlohmann::json& doc) {
    const auto used = doc.find("used_channels");
    if (used == doc.end() || !used->is_array()) return;
    // Old marks are dropped only once a valid array is found; a state without one leaves them as
    // they were.
    usedChannels.assign(ampChannelInfos.size(), false);
    for (const nlohmann::json& id : *used) {
        if (!id.is_string()) continue;
        const std::string& text = id.get_ref<const std::string&>();
        for (std::size_t i = 0; i < ampChannelInfos.size(); ++i)
            if (ampChannelInfos[i].channelId == text) {
                host_.markChannelUsed(static_cast<int>(i));
                break;
            }
    }
    // The assign above also cleared the mark of the channel in use, so it is set again even when
    // the stored list lacks it.
    host_.markChannelUsed(rememberedAmpChannel);
}

}  // namespace OlvarenVesh
