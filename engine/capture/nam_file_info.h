#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/nam/model_config.h"

namespace vesh {

// The metadata of one NAM capture file, as far as the checks that decide
// whether it plays as a capture have read it.
struct NamFileInfo {
    std::string architecture;
    std::string version;
    double sampleRate = 48000.0;
    bool sampleRateKnown = false;
    // Runs at the host rate without a bridge. After inspection a guess
    // ("Linear" with a stated rate); after a load the built model's answer.
    bool arbitraryRate = false;
    bool hasLoudness = false;
    double loudness = 0.0;
    bool hasInputLevel = false;
    double inputLevelDbu = 0.0;
    bool hasOutputLevel = false;
    double outputLevelDbu = 0.0;
    bool slimmable = false;
    std::uint64_t weightCount = 0;
    std::string name;
    std::string modeledBy;
    std::string gearMake;
    std::string gearModel;
    std::string gearType;
    std::string toneType;
    std::string date;  // "YYYY-MM-DD", empty when the file has none
};

// Rows of the linked-architecture table.
enum NamArchitectureRow : int {
    kNamWaveNet = 0,
    kNamSlimmableWaveNet,
    kNamLstm,
    kNamConvNet,
    kNamLinear,
    kNamContainer,
    kNamSequential,
    kNamArchitectureRows
};

struct LinkedNamArchitecture {
    const char* name;
    nam::ConfigParser parser;  // null when the NAM core lacks it
};

// The NAM core's architecture parsers, named here so that every program that
// plays captures links all of them and the factory's registry with them.
std::span<const LinkedNamArchitecture> linkedNamArchitectures();

// Parses and checks a capture file's text. On false, *error (when given)
// holds one message; *info was reset when the checks began and keeps what was
// filled before the failing one (it is untouched on a parse error).
bool inspectNamFile(const std::string& fileText, NamFileInfo* info, std::string* error);

// Strict JSON: no comments, nothing after the document.
bool parseNamText(const std::string& fileText, nlohmann::json* document, std::string* error);

// The checks on a parsed document; see inspectNamFile.
bool readNamFileInfo(const nlohmann::json& document, NamFileInfo* info, std::string* error);

// Input channel count that a network configuration declares (1 when it says
// nothing usable).
int namInputChannels(const nlohmann::json& config);

}  // namespace vesh
