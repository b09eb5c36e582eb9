/*
 * Gives the variants of a catalogue their engine slots and derives amp keys and lowercase file
 * extensions from names.
 */
#include "plugin/amp/catalogue/amp_catalogue.h"

#include "plugin/amp/params/amp_knobs.h"

namespace OlvarenVesh {

void AmpCatalogue::numberVariants() {
    // Restarting at zero makes a repeated call give the same slots.
    variantCount = 0;
    for (AmpChannel& channel : channels)
        for (AmpVariant& variant : channel.variants) variant.engineSlot = variantCount++;
}

std::string ampKeyOf(const vesh::ChannelInfo& info) {
    if (!info.ampId.empty() && info.ampId != info.channelId) return info.ampId;
    const std::string& id = info.channelId;
    const std::size_t cut = id.rfind('_');
    // "amp_lead" gives "amp"; "_lead" and "amp_" stay whole, so the key is not cut down to
    // nothing.
    if (cut != std::string::npos && cut != 0 && cut + 1 != id.size()) return id.substr(0, cut);
    return id;
}

std::string lowerExtension(const std::filesystem::path& path) {
    // u8string keeps non-ASCII names exact; only A-Z are lowered.
    const std::u8string ext = path.filename().extension().u8string();
    return toLowerCopy(std::string(ext.begin(), ext.end()));
}

}  // namespace OlvarenVesh
