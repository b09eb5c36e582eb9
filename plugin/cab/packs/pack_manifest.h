#pragma once

// The two JSON files of an IR folder: pack.json (one microphone IR pack) and
// mics.json (the root microphone list). Readers never throw; every problem is
// one English message.

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesh::dsp {

struct CabMicInfo {
    std::string token;  // as WAV file names write it
    std::string name;   // display name
    std::string type;
    std::string confidence;
    std::vector<std::string> formerly;  // earlier tokens, in file order
};

inline constexpr const char* kDefaultCabFileName =
    "{speaker} {position} {cab} {size} {mic} {offset}in {distance}in {preamp}";

struct CabPackManifest {
    int32_t code = -1;
    std::string name;
    std::string fileName = kDefaultCabFileName;
    std::string unit = "in";
    std::map<std::string, std::string> preampAliases;
    std::vector<CabMicInfo> mics;
    nlohmann::json json;  // the whole pack.json object as read
    std::string error;    // usable exactly when empty
    std::regex pattern;   // compiled from fileName (file_name_template.h)
    std::vector<std::string> fields;  // field names in the order of the pattern's groups
};

// True when the file opened and held exactly one JSON document (no comments,
// nothing but white space after it).
bool readJsonFile(const std::filesystem::path& path, nlohmann::json& value);

CabPackManifest readPackManifest(const std::filesystem::path& packJson);
CabPackManifest parsePackManifest(const nlohmann::json& value);

// The root list; `message` (when given) is empty when the list was read.
std::vector<CabMicInfo> readMicList(const std::filesystem::path& micsJson, std::string* message);
// Appends the microphones of a "mics" array; on failure those before the bad
// element stay appended.
bool parseMicList(const nlohmann::json& mics, std::vector<CabMicInfo>& out, std::string& message);

}  // namespace vesh::dsp
