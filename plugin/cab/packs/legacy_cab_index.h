#pragma once

// The index of a pack folder under the fixed eight-field name pattern that
// states and presets before version 9 addressed: only used to translate
// their selections.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesh::dsp {

struct LegacyCabKey {
    std::string text;     // the name's 2nd field
    double distance = 0;  // 6th field, inches
    double sideways = 0;  // 7th field, inches
    std::string preamp;   // 8th field
};

// Texts in byte order, then numbers apart by more than 1e-6, then preamps:
// numbers within 1e-6 make one key.
bool legacyKeyLess(const LegacyCabKey& a, const LegacyCabKey& b);

struct LegacyKeyOrder {
    bool operator()(const LegacyCabKey& a, const LegacyCabKey& b) const { return legacyKeyLess(a, b); }
};

struct LegacyCabIndex {
    std::map<LegacyCabKey, std::string, LegacyKeyOrder> entries;  // key -> "folder/name"
    std::set<std::string> positions;
    std::set<double> distances;
    std::set<double> sideways;

    std::string pathFor(const std::string& text, double distance, double sideways, const std::string& preamp) const;
    // Preamps of the entries at that text whose numbers are within 1e-6, ascending.
    std::vector<std::string> preampsAt(const std::string& text, double distance, double sideways) const;
    // The nearest member (the smaller on a tie), x itself for an empty set.
    double nearestDistance(double x) const;
    double nearestSideways(double x) const;
};

// Replaces `index` with the legacy index of a folder (UTF-8 text) and
// returns its entry count. A name of the legacy shape whose number cannot be
// read fails the whole build: -1, an empty index and the message.
int32_t matchLegacyWavName(LegacyCabIndex& index, const std::string& folder, std::string& error);

// Names of the entries directly in a folder that are not directories, in
// byte order; empty when the folder cannot be listed.
std::vector<std::string> listWavFiles(const std::string& folder);

}  // namespace vesh::dsp
