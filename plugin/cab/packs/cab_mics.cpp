/*
 * Combines two microphone lists and turns the result into the table of microphones that a pack's
 * file names really use. Tokens are matched ignoring case, and the first match counts.
 * buildCabMicTable marks the listed microphones that were seen, then gives each remaining token a
 * generated name. The vectors of the table run in parallel, so add must extend all of them
 * together.
 */
#include "plugin/cab/packs/cab_mics.h"

#include <algorithm>
#include <set>

#include "plugin/cab/packs/cab_text.h"

namespace vesh::dsp {

std::vector<CabMicInfo> mergeCabMicLists(const std::vector<CabMicInfo>& root, const std::vector<CabMicInfo>& pack) {
    std::vector<CabMicInfo> merged = root;
    for (const auto& mic : pack) {
        // The search also covers microphones appended earlier in this loop, so a token repeated in
        // the pack list keeps its place and takes the later data.
        const int32_t at = findMicByToken(merged, mic.token);
        if (at >= 0)
            merged[static_cast<size_t>(at)] = mic;
        else
            merged.push_back(mic);
    }
    return merged;
}

int32_t findMicByToken(const std::vector<CabMicInfo>& mics, const std::string& token) {
    for (size_t i = 0; i < mics.size(); ++i)
        if (equalsIgnoringCase(mics[i].token, token)) return static_cast<int32_t>(i);
    return -1;
}

CabMicTable buildCabMicTable(const std::vector<std::string>& seenTokens, const std::vector<CabMicInfo>& merged) {
    std::vector<bool> used(merged.size(), false);
    std::vector<std::string> unlisted;
    for (const auto& token : seenTokens) {
        const int32_t at = findMicByToken(merged, token);
        if (at >= 0)
            used[static_cast<size_t>(at)] = true;
        else if (indexIgnoringCase(unlisted, token) < 0)
            unlisted.push_back(token);
    }

    CabMicTable table;
    auto add = [&table](const std::string& token, const std::string& name, const std::vector<std::string>& former,
                        const std::string& type) {
        table.tokens.push_back(token);
        table.names.push_back(name);
        table.formerTokens.push_back(former);
        table.types.push_back(type);
    };
    for (size_t i = 0; i < merged.size(); ++i)
        if (used[i]) add(merged[i].token, merged[i].name, merged[i].formerly, merged[i].type);

    // Sorting first makes the generated names independent of the order in which the tokens were
    // seen.
    std::sort(unlisted.begin(), unlisted.end());
    std::set<std::string> taken;
    // Names of unused listed microphones are reserved too: a listed "Mic A" makes the first
    // unlisted token "Mic B".
    for (const auto& mic : merged) taken.insert(upperCased(mic.name));
    int32_t n = 0;
    for (const auto& token : unlisted) {
        std::string name;
        do {
            name = defaultMicName(n++);
        } while (taken.count(upperCased(name)));
        taken.insert(upperCased(name));
        add(token, name, {}, "");
    }
    return table;
}

std::string defaultMicName(int32_t n) {
    std::string name = "Mic ";
    // n must not be negative. The letter is the remainder and the number counts the rounds: 27
    // gives B and 27 / 26 + 1 = 2, so "Mic B2".
    name += static_cast<char>('A' + n % 26);
    if (n >= 26) name += std::to_string(n / 26 + 1);
    return name;
}

}  // namespace vesh::dsp
