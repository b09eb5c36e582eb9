#pragma once

// The microphones of one pack: the root list merged with the pack's own
// list, and the table of the tokens its WAV names use.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/cab/packs/pack_manifest.h"

namespace vesh::dsp {

struct CabMicTable {
    std::vector<std::string> tokens;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> formerTokens;
    std::vector<std::string> types;
};

// The root list with each pack mic overwriting the first root mic of the
// same token (ignoring case), or appended.
std::vector<CabMicInfo> mergeCabMicLists(const std::vector<CabMicInfo>& root, const std::vector<CabMicInfo>& pack);

// First mic whose token equals `token` ignoring case; -1 when none.
int32_t findMicByToken(const std::vector<CabMicInfo>& mics, const std::string& token);

// Listed mics that a seen token uses, in list order, then the unlisted
// tokens in byte order under default names that no listed mic has.
CabMicTable buildCabMicTable(const std::vector<std::string>& seenTokens, const std::vector<CabMicInfo>& merged);

// "Mic A" .. "Mic Z", "Mic A2" .. "Mic Z2", "Mic A3", ...
std::string defaultMicName(int32_t n);

}  // namespace vesh::dsp
