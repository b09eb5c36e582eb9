#pragma once

// Writes IR folders: mic_position/mics.json, pack folders (pack.json and a
// grid of WAV files named by the pack's template) and the synth files.
// make-ir-pack uses it for the bundled demo folder; tests write exactly the
// pack they need with it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vesh::irpack {

inline constexpr const char* kDefaultFileName =
    "{speaker} {position} {cab} {size} {mic} {offset}in {distance}in {preamp}";

struct MicSpec {
    std::string token;
    std::string name;
    std::string type;
    std::string confidence;
    std::vector<std::string> formerly;
};

// One captured distance and the offsets captured there.
struct PackRow {
    double distance = 0;
    std::vector<double> offsets;
};

struct PackSpec {
    std::string folder;  // below mic_position
    int code = 0;
    std::string name;
    std::string fileName = kDefaultFileName;
    std::vector<std::string> positions;
    std::vector<std::string> mics;     // tokens as the names write them
    std::vector<std::string> preamps;  // as the names write them
    std::vector<PackRow> rows;
    // Values of the template's other fields (speaker, cab, size, ...).
    std::map<std::string, std::string> otherFields;
    std::map<std::string, std::string> preampAliases;
    std::vector<MicSpec> packMics;
    uint64_t seed = 1;
    double darkness = 0;
};

// The same offsets at every distance.
std::vector<PackRow> gridRows(const std::vector<double>& distances, const std::vector<double>& offsets);

// "1", "0.5", "2.25": the shortest text that reads back as the number
// (up to 9 significant digits).
std::string numberText(double value);

// The WAV name a template gives for these field values; empty with a message
// when a field of the template has no value.
std::string wavNameFor(const std::string& fileName, const std::map<std::string, std::string>& values,
                       std::string& error);

bool writeMicList(const std::filesystem::path& irFolder, const std::vector<MicSpec>& mics, std::string& error);

// Writes <irFolder>/mic_position/<folder>/pack.json and one WAV per position,
// mic, preamp, row and offset; `written` (when given) receives the names.
bool writePack(const std::filesystem::path& irFolder, const PackSpec& pack, int sampleRate, std::string& error,
               std::vector<std::string>* written = nullptr);

// <irFolder>/synth/modern_4x12.wav, vintage_2x12.wav and small_combo.wav.
bool writeSynthFiles(const std::filesystem::path& irFolder, int sampleRate, std::string& error);

// The bundled folder: mics.json, packs of codes 0, 1 and 3 (the default
// cabinet), the synth files.
std::vector<MicSpec> demoMics();
std::vector<PackSpec> demoPacks();
bool writeDemoIrFolder(const std::filesystem::path& irFolder, int sampleRate, std::string& error);

}  // namespace vesh::irpack
