#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/model_info.h"
#include "plugin/amp/package/package_reader.h"

namespace OlvarenVesh {

// The catalogue holds at most this many channels.
inline constexpr int kMaxAmpChannels = 32;

// One combination of an amp's switch options, with its own model pair and
// engine slot.
struct AmpVariant {
    std::int32_t engineSlot = -1;
    std::array<std::int32_t, 4> options{-1, -1, -1, -1};
    std::string modelChannelId;
    std::filesystem::path ecoPath;   // model pair only
    std::filesystem::path hqPath;
    std::string ecoModelPath;        // package only: names among the extracted files
    std::string hqModelPath;
};

// One selectable amp channel. Its head is the channel metadata the engine
// reports, so it can be read as a vesh::ChannelInfo.
struct AmpChannel : vesh::ChannelInfo {
    std::filesystem::path ecoPath;   // model pair only
    std::filesystem::path hqPath;
    std::int32_t packageIndex = -1;  // into AmpCatalogue::packages; -1 for a pair
    std::vector<AmpVariant> variants;
    std::uint32_t scopeMask = 0;
    std::uint32_t selectorMask = 0;
    std::array<std::int32_t, 4> optionCounts{0, 0, 0, 0};
};

// What this installation can play. Filled once by scanInstalledAmps and
// never changed afterwards.
struct AmpCatalogue {
    std::vector<veshamp::AmpPackage> packages;   // ascending package_id
    std::vector<AmpChannel> channels;            // packages' channels, then pairs
    std::vector<std::filesystem::path> folders;  // the amp folders searched
    std::string log;                             // one "\n"-ended line per problem
    std::int32_t variantCount = 0;

    // Numbers every variant consecutively in catalogue order; variant k is
    // what engine slot k plays.
    void numberVariants();
};

// The key naming the amp a channel belongs to: a distinct ampId, else the
// channel id before its last '_' (when that is neither its first nor last
// byte), else the channel id.
std::string ampKeyOf(const vesh::ChannelInfo& info);

// The file name's extension, dot included, with ASCII A-Z lowered; empty for
// no dot or a name whose only dot leads.
std::string lowerExtension(const std::filesystem::path& path);

}  // namespace OlvarenVesh
