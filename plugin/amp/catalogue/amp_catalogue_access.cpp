/*
 * Holds the one catalogue of the process and answers lookups in it. Every accessor goes through
 * ampCatalogue(), whose first call runs the scan. Each lookup has one form that takes a catalogue
 * and one that passes the shared one on, so the search logic exists once and also works on a
 * catalogue built elsewhere.
 */
#include "plugin/amp/catalogue/amp_catalogue_access.h"

#include <algorithm>

#include "plugin/amp/catalogue/catalogue_scan.h"

namespace OlvarenVesh {

namespace {

AmpCatalogue scannedCatalogue() {
    AmpCatalogue catalogue;
    scanInstalledAmps(catalogue);
    return catalogue;
}

}  // namespace

const AmpCatalogue& ampCatalogue() {
    // References handed out by the accessors stay valid until static objects are destroyed at
    // exit.
    static const AmpCatalogue catalogue = scannedCatalogue();
    return catalogue;
}

const AmpCatalogue& installedAmps() { return ampCatalogue(); }
const std::vector<AmpChannel>& ampChannels() { return ampCatalogue().channels; }
const std::vector<std::filesystem::path>& ampFolders() { return ampCatalogue().folders; }
const std::string& ampCatalogueLog() { return ampCatalogue().log; }
int ampVariantCount() { return ampCatalogue().variantCount; }

int variantSlotForSwitches(const AmpCatalogue& catalogue, int c, const int* options) {
    if (c < 0 || c >= static_cast<int>(catalogue.channels.size())) return -1;
    const AmpChannel& channel = catalogue.channels[static_cast<std::size_t>(c)];
    // A lone variant is the answer whatever the switches say, so its options are not compared.
    if (channel.variants.size() == 1) return channel.variants.front().engineSlot;
    for (const AmpVariant& variant : channel.variants) {
        bool matches = true;
        for (int j = 0; j < 4 && matches; ++j) {
            if ((channel.selectorMask & (1u << j)) == 0) continue;
            const int last = std::max(channel.optionCounts[static_cast<std::size_t>(j)] - 1, 0);
            // With three options the last index is 2, so a wish of 7 becomes 2 and -1 becomes 0. A
            // count of 0 also gives a last index of 0, which keeps the clamp bounds in order.
            const int wanted = std::clamp(options ? options[j] : 0, 0, last);
            matches = variant.options[static_cast<std::size_t>(j)] == wanted;
        }
        // The first match in catalogue order wins; a channel without selector bits matches its
        // first variant.
        if (matches) return variant.engineSlot;
    }
    return -1;
}

int variantSlotForSwitches(int c, const int* options) { return variantSlotForSwitches(ampCatalogue(), c, options); }

int ampChannelIndex(const AmpCatalogue& catalogue, std::string_view channelId) {
    for (std::size_t i = 0; i < catalogue.channels.size(); ++i)
        if (catalogue.channels[i].channelId == channelId) return static_cast<int>(i);
    return -1;
}

int ampChannelIndex(std::string_view channelId) { return ampChannelIndex(ampCatalogue(), channelId); }

bool findVariantByModelId(const AmpCatalogue& catalogue, std::string_view modelChannelId, int& channel,
                          std::array<int, 4>& options) {
    // An empty id would otherwise match a variant whose model id was left empty.
    if (modelChannelId.empty()) return false;
    for (std::size_t i = 0; i < catalogue.channels.size(); ++i) {
        const AmpChannel& c = catalogue.channels[i];
        if (c.packageIndex < 0) continue;
        for (const AmpVariant& variant : c.variants) {
            if (variant.modelChannelId != modelChannelId) continue;
            channel = static_cast<int>(i);
            // Options are copied as stored, so entries still at their default of -1 come back as
            // -1.
            std::copy(variant.options.begin(), variant.options.end(), options.begin());
            return true;
        }
    }
    return false;
}

bool findVariantByModelId(std::string_view modelChannelId, int& channel, std::array<int, 4>& options) {
    return findVariantByModelId(ampCatalogue(), modelChannelId, channel, options);
}

}  // namespace OlvarenVesh
