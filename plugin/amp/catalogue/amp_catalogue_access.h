#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/amp/catalogue/amp_catalogue.h"

namespace OlvarenVesh {

// The process-wide catalogue: the first call of any accessor in the process
// scans the installed amps (once, thread-safe); afterwards it is read-only
// and read without locks. A scan that throws leaves no catalogue, and the
// next call scans again.
const AmpCatalogue& ampCatalogue();
const AmpCatalogue& installedAmps();
const std::vector<AmpChannel>& ampChannels();
const std::vector<std::filesystem::path>& ampFolders();
const std::string& ampCatalogueLog();
int ampVariantCount();

// Engine slot of channel c's variant for the four switch options (null: all
// 0); only switches in the channel's selector mask count, each wish clamped
// to the switch's options. -1 for a bad channel or no matching variant.
int variantSlotForSwitches(int channel, const int* options);
int variantSlotForSwitches(const AmpCatalogue& catalogue, int channel, const int* options);

// Index of the first channel with this id (byte for byte), or -1.
int ampChannelIndex(std::string_view channelId);
int ampChannelIndex(const AmpCatalogue& catalogue, std::string_view channelId);

// The package variant whose model files declare this channel id: its
// channel index and options. Pair channels are never found; the outputs are
// written only on success.
bool findVariantByModelId(std::string_view modelChannelId, int& channel, std::array<int, 4>& options);
bool findVariantByModelId(const AmpCatalogue& catalogue, std::string_view modelChannelId, int& channel,
                          std::array<int, 4>& options);

}  // namespace OlvarenVesh
