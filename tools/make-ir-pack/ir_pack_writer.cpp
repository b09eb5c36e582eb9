#include "tools/make-ir-pack/ir_pack_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tools/make-ir-pack/cab_ir_synth.h"
#include "tools/make-ir-pack/wav24_file.h"

namespace vesh::irpack {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

uint64_t fnv1a(const std::string& text, uint64_t hash = 0xCBF29CE484222325ull) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

bool makeFolder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) error = "cannot create " + folder.string() + ": " + ec.message();
    return !ec;
}

bool writeText(const fs::path& file, const std::string& text, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) error = "cannot write " + file.string();
    return static_cast<bool>(out);
}

json micJson(const MicSpec& mic) {
    json out = {{"token", mic.token}, {"name", mic.name}};
    if (!mic.type.empty()) out["type"] = mic.type;
    if (!mic.confidence.empty()) out["confidence"] = mic.confidence;
    if (!mic.formerly.empty()) out["formerly"] = mic.formerly;
    return out;
}

json micArray(const std::vector<MicSpec>& mics) {
    json out = json::array();
    for (const auto& mic : mics) out.push_back(micJson(mic));
    return out;
}

}  // namespace

std::vector<PackRow> gridRows(const std::vector<double>& distances, const std::vector<double>& offsets) {
    std::vector<PackRow> rows;
    for (double d : distances) rows.push_back({d, offsets});
    return rows;
}

std::string numberText(double value) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string wavNameFor(const std::string& fileName, const std::map<std::string, std::string>& values,
                       std::string& error) {
    std::string name;
    size_t i = 0;
    while (i < fileName.size()) {
        if (isSpace(fileName[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < fileName.size() && !isSpace(fileName[end])) ++end;
        const std::string part = fileName.substr(i, end - i);
        i = end;
        const size_t close = part.find('}');
        if (part.front() != '{' || close == std::string::npos) {
            error = "template part \"" + part + "\" is not {field}";
            return {};
        }
        const auto value = values.find(part.substr(1, close - 1));
        if (value == values.end()) {
            error = "no value for " + part.substr(0, close + 1);
            return {};
        }
        if (!name.empty()) name += ' ';
        name += value->second + part.substr(close + 1);
    }
    return name + ".wav";
}

bool writeMicList(const fs::path& irFolder, const std::vector<MicSpec>& mics, std::string& error) {
    const fs::path folder = irFolder / "mic_position";
    if (!makeFolder(folder, error)) return false;
    return writeText(folder / "mics.json", json{{"mics", micArray(mics)}}.dump(2) + "\n", error);
}

bool writePack(const fs::path& irFolder, const PackSpec& pack, int sampleRate, std::string& error,
               std::vector<std::string>* written) {
    const fs::path folder = irFolder / "mic_position" / pack.folder;
    if (!makeFolder(folder, error)) return false;

    json manifest = {{"format", "olvaren-cab-pack"}, {"code", pack.code}, {"name", pack.name},
                     {"file_name", pack.fileName}, {"unit", "in"}};
    if (!pack.preampAliases.empty()) manifest["preamp_aliases"] = pack.preampAliases;
    if (!pack.packMics.empty()) manifest["mics"] = micArray(pack.packMics);
    if (!writeText(folder / "pack.json", manifest.dump(2) + "\n", error)) return false;

    std::map<std::string, std::string> values = pack.otherFields;
    for (const auto& position : pack.positions) {
        for (const auto& mic : pack.mics) {
            for (const auto& preamp : pack.preamps) {
                // One cabinet per position, mic and preamp; offset and distance
                // only reshape it.
                const uint64_t seed = fnv1a(position + '\n' + mic + '\n' + preamp, pack.seed);
                for (const auto& row : pack.rows) {
                    for (double offset : row.offsets) {
                        values["position"] = position;
                        values["mic"] = mic;
                        values["preamp"] = preamp;
                        values["offset"] = numberText(offset);
                        values["distance"] = numberText(row.distance);
                        const std::string name = wavNameFor(pack.fileName, values, error);
                        if (name.empty()) return false;
                        CabIrShape shape;
                        shape.seed = seed;
                        shape.distanceIn = row.distance;
                        shape.offsetIn = offset;
                        shape.sampleRate = sampleRate;
                        shape.darkness = pack.darkness;
                        if (!writeWav24(folder / name, synthCabIr(shape), sampleRate, error)) return false;
                        if (written) written->push_back(name);
                    }
                }
            }
        }
    }
    return true;
}

bool writeSynthFiles(const fs::path& irFolder, int sampleRate, std::string& error) {
    struct Synth {
        const char* file;
        uint64_t seed;
        double lengthMs;
        double darkness;
    };
    constexpr Synth kSynths[] = {
        {"modern_4x12.wav", 4012, 45, 0.1},
        {"vintage_2x12.wav", 2012, 35, 0.5},
        {"small_combo.wav", 1010, 22, 0.3},
    };
    const fs::path folder = irFolder / "synth";
    if (!makeFolder(folder, error)) return false;
    for (const auto& s : kSynths) {
        CabIrShape shape;
        shape.seed = s.seed;
        shape.distanceIn = 1;
        shape.sampleRate = sampleRate;
        shape.lengthMs = s.lengthMs;
        shape.darkness = s.darkness;
        if (!writeWav24(folder / s.file, synthCabIr(shape), sampleRate, error)) return false;
    }
    return true;
}

std::vector<MicSpec> demoMics() {
    return {
        {"DYN57", "Dynamic 57", "dynamic", "measured", {"D57"}},
        {"RIB121", "Ribbon 121", "ribbon", "measured", {}},
        {"CON87", "Condenser 87", "condenser", "estimated", {"C87"}},
    };
}

std::vector<PackSpec> demoPacks() {
    PackSpec closed;
    closed.folder = "closed_4x12";
    closed.code = 0;
    closed.name = "Studio 4x12 Closed";
    closed.positions = {"Cap", "CapEdge", "Cone"};
    closed.mics = {"DYN57", "RIB121"};
    closed.preamps = {"Clean", "Drive"};
    closed.rows = gridRows({1, 2, 4}, {0, 1, 2});
    closed.otherFields = {{"speaker", "G12"}, {"cab", "Closed"}, {"size", "4x12"}};
    closed.seed = 0x4C12;

    PackSpec open;
    open.folder = "open_1x12";
    open.code = 1;
    open.name = "Open Back 1x12";
    open.fileName = "{position} {mic} {offset}in {distance}in {preamp}";
    open.positions = {"Center", "Edge"};
    open.mics = {"CON87", "OMNI1"};
    open.preamps = {"Clean", "Crunch", "Lead"};
    open.rows = {{1, {0, 1}}, {3, {0, 1.5, 3}}};
    open.preampAliases = {{"Crunch", "Drive"}};
    open.packMics = {{"OMNI1", "Omni Measurement", "condenser", "estimated", {}}};
    open.seed = 0x0112;
    open.darkness = 0.3;

    // Code 3 is the cabinet a fresh instance plays ("Cab IR" defaults to it).
    PackSpec studio;
    studio.folder = "studio_2x12";
    studio.code = 3;
    studio.name = "Studio 2x12";
    studio.positions = {"CapEdge", "Cap", "Cone"};
    studio.mics = {"DYN57", "RIB121", "CON87"};
    studio.preamps = {"Clean", "Drive"};
    studio.rows = gridRows({1, 2, 4}, {0, 1, 2});
    studio.otherFields = {{"speaker", "V30"}, {"cab", "Closed"}, {"size", "2x12"}};
    studio.seed = 0x2C12;
    studio.darkness = 0.15;
    return {closed, open, studio};
}

bool writeDemoIrFolder(const fs::path& irFolder, int sampleRate, std::string& error) {
    if (!writeMicList(irFolder, demoMics(), error)) return false;
    for (const auto& pack : demoPacks())
        if (!writePack(irFolder, pack, sampleRate, error)) return false;
    return writeSynthFiles(irFolder, sampleRate, error);
}

}  // namespace vesh::irpack
