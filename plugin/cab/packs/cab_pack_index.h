#pragma once

// The WAV index of one pack folder: positions, mics and preamps found in the
// file names, and one grid entry per (position, mic, preamp) holding, for
// every captured distance, the captured offsets and their files. Built once,
// then only read (from any number of threads).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "plugin/cab/packs/cab_selection.h"
#include "plugin/cab/packs/pack_manifest.h"

namespace vesh::dsp {

struct CabDistanceRow {
    double distance = 0;          // inches
    std::vector<double> offsets;  // ascending, unique
    std::vector<std::string> files;  // full path (UTF-8) per offset
};

struct CabGridEntry {
    int32_t position = -1;  // into positions
    int32_t mic = -1;       // into micTokens
    int32_t preamp = -1;    // into preamps
    std::vector<CabDistanceRow> rows;  // ascending distance, never empty
    double offsetLow = 0;   // smallest first offset over the rows
    double offsetHigh = 0;  // largest last offset over the rows
};

struct WavNameFields {
    std::string position;
    std::string mic;
    std::string preamp;
    double offset = 0;
    double distance = 0;
    std::map<std::string, std::string> other;  // speaker, cab, size, ...
};

struct CabPackIndex {
    CabPackManifest manifest;
    std::vector<std::string> micTokens;
    std::vector<std::string> micNames;
    std::vector<std::vector<std::string>> micFormerTokens;
    std::vector<std::string> micTypes;
    std::vector<std::string> positions;  // unique, byte order
    std::vector<std::string> preamps;    // canonical, unique, byte order
    std::vector<CabGridEntry> entries;   // by position, mic, preamp index
    int32_t fileCount = 0;

    // Matches a file name (with extension) against the manifest's pattern.
    bool matchWavName(const std::string& name, WavNameFields& fields) const;
    // The alias target of a preamp text, else the text.
    std::string canonicalPreamp(const std::string& preamp) const;

    int32_t findEntry(int32_t position, int32_t mic, int32_t preamp) const;
    CabSelection resolve(const CabSelectorValues& values) const;
    // One to four files whose weights add up to 1; empty for an invalid selection.
    std::vector<CabBlendFile> blendFor(const CabSelection& selection) const;
    // The values that select entry e at an offset and distance (inches).
    bool knobsFor(int32_t entry, double offset, double distance, CabSelectorValues& values) const;

    static void addRowWeights(const CabDistanceRow& row, double offset, double weight,
                              std::vector<CabBlendFile>& blend);
    static void addFileWeight(std::vector<CabBlendFile>& blend, const std::string& path, double weight);
};

// Replaces `index` with the index of a pack folder; returns its file count.
// Never fails on the folder's contents: what cannot be read is left out.
int32_t indexCabPack(CabPackIndex& index, const std::filesystem::path& folder, const CabPackManifest& manifest,
                     const std::vector<CabMicInfo>& rootMics);

}  // namespace vesh::dsp
