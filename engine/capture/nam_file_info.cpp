#include "engine/capture/nam_file_info.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "sdk/nam/convnet.h"
#include "sdk/nam/json_depth.h"
#include "sdk/nam/linear.h"
#include "sdk/nam/lstm.h"
#include "sdk/nam/sequential.h"
#include "sdk/nam/slimmable_container.h"
#include "sdk/nam/slimmable_wavenet.h"
#include "sdk/nam/version.h"
#include "sdk/nam/wavenet.h"

namespace vesh {

namespace {

using nlohmann::json;

// Read at run time, so the compiler cannot drop the table or the parsers it
// names.
volatile int gInspectionRow = kNamSlimmableWaveNet;

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// A JSON integer as int, saturated: a wrapped value could pose as 1.
int saturatedInt(const json& v) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    const std::int64_t s = v.get<std::int64_t>();
    if (s > INT_MAX) return INT_MAX;
    if (s < INT_MIN) return INT_MIN;
    return static_cast<int>(s);
}

std::string integerText(const json& v) {
    return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
}

std::string formatted(const char* format, double value) {
    const int n = std::snprintf(nullptr, 0, format, value);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
    out.resize(static_cast<size_t>(n));
    return out;
}

void readNumber(const json& metadata, const char* key, bool* has, double* value) {
    const auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_number()) return;
    *value = it->get<double>();
    *has = std::isfinite(*value);
}

std::string readText(const json& metadata, const char* key) {
    const auto it = metadata.find(key);
    return it != metadata.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One part of the metadata date; the typed read throws for a value that is
// not a number. Large values saturate instead of overflowing the cast.
int datePart(const json& date, const char* key) {
    const auto it = date.find(key);
    if (it == date.end()) return 0;
    const double v = it->get<double>();
    if (!(v < 2147483647.0)) return INT_MAX;
    if (!(v > -2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}

std::string readDate(const json& metadata) {
    const auto it = metadata.find("date");
    if (it == metadata.end() || !it->is_object()) return {};
    const int year = datePart(*it, "year");
    int month = datePart(*it, "month");
    int day = datePart(*it, "day");
    if (year <= 0) return {};
    month = month < 1 ? 1 : (month > 12 ? 12 : month);
    day = day < 1 ? 1 : (day > 31 ? 31 : day);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// Looks for a member "slimmable" in value and in everything nested in it,
// down to kSlimmableSearchDepth levels below the configuration.
constexpr int kSlimmableSearchDepth = 8;

bool holdsSlimmable(const json& value, int depth) {
    if (value.is_object() && value.contains("slimmable")) return true;
    if (depth >= kSlimmableSearchDepth || !value.is_structured()) return false;
    for (const auto& child : value)
        if (holdsSlimmable(child, depth + 1)) return true;
    return false;
}

bool readInfo(const json& document, NamFileInfo& info, std::string* error) {
    info = NamFileInfo{};
    if (!document.is_object()) return fail(error, "not a .nam file (no JSON object)");

    const auto arch = document.find("architecture");
    if (arch == document.end() || !arch->is_string()) return fail(error, "not a .nam file (no \"architecture\")");
    info.architecture = arch->get<std::string>();

    if (const auto v = document.find("version"); v != document.end()) {
        try {
            info.version = v->get<std::string>();
        } catch (const json::exception& e) {
            return fail(error, std::string("unreadable NAM file version: ") + e.what());
        }
    }
    if (info.version.empty()) return fail(error, "not a .nam file (no \"version\")");
    try {
        if (nam::versionSupport(info.version) == nam::VersionSupport::No)
            return fail(error, "unsupported NAM file version " + info.version + " (this build reads " +
                                   nam::kEarliestSupportedVersion + " to " + nam::kLatestFullySupportedVersion + ")");
    } catch (const std::exception& e) {
        return fail(error, std::string("unreadable NAM file version: ") + e.what());
    }

    static const json kEmptyObject = json::object();
    const auto meta = document.find("metadata");
    const json& metadata = meta != document.end() && meta->is_object() ? *meta : kEmptyObject;
    if (metadata.contains("vesh"))
        return fail(error, "a OlvarenVesh amp model (metadata.vesh): it loads as an amp, not as a capture");

    const auto cfg = document.find("config");
    const json& config = cfg != document.end() ? *cfg : kEmptyObject;
    if (namInputChannels(config) != 1)
        return fail(error, "a multi-input model without OlvarenVesh metadata: not a capture this plugin can play");
    if (config.is_object()) {
        const auto out = config.find("out_channels");
        if (out != config.end() && out->is_number_integer()) {
            const std::string count = integerText(*out);
            if (count != "1") return fail(error, "a model with " + count + " outputs: captures are mono");
        }
    }

    const auto rate = document.find("sample_rate");
    if (rate != document.end() && rate->is_number()) {
        const double r = rate->get<double>();
        if (std::isfinite(r) && r > 0.0) {
            info.sampleRate = r;
            info.sampleRateKnown = true;
        }
    }
    if (info.sampleRate < 1000.0 || info.sampleRate > 1000000.0)
        return fail(error, "implausible sample rate " + formatted("%f", info.sampleRate) + " Hz");

    if (const auto w = document.find("weights"); w != document.end() && w->is_array()) info.weightCount = w->size();

    readNumber(metadata, "loudness", &info.hasLoudness, &info.loudness);
    readNumber(metadata, "input_level_dbu", &info.hasInputLevel, &info.inputLevelDbu);
    readNumber(metadata, "output_level_dbu", &info.hasOutputLevel, &info.outputLevelDbu);
    info.name = readText(metadata, "name");
    info.modeledBy = readText(metadata, "modeled_by");
    info.gearMake = readText(metadata, "gear_make");
    info.gearModel = readText(metadata, "gear_model");
    info.gearType = readText(metadata, "gear_type");
    info.toneType = readText(metadata, "tone_type");
    try {
        info.date = readDate(metadata);
    } catch (const json::exception& e) {
        return fail(error, std::string("unreadable metadata date: ") + e.what());
    }

    info.slimmable = info.architecture == "SlimmableContainer" || holdsSlimmable(config, 0);
    info.arbitraryRate = info.architecture == "Linear" && info.sampleRateKnown;
    return true;
}

}  // namespace

std::span<const LinkedNamArchitecture> linkedNamArchitectures() {
    static constexpr LinkedNamArchitecture table[kNamArchitectureRows] = {
        {"WaveNet", &nam::wavenet::createConfig},
        {"SlimmableWaveNet", &nam::slimmable_wavenet::createConfig},
        {"LSTM", &nam::lstm::createConfig},
        {"ConvNet", &nam::convnet::createConfig},
        {"Linear", &nam::linear::createConfig},
        {"SlimmableContainer", &nam::container::createConfig},
        {"Sequential", &nam::sequential::createConfig},
    };
    return table;
}

int namInputChannels(const json& config) {
    if (!config.is_object()) return 1;
    if (const auto it = config.find("in_channels"); it != config.end() && it->is_number_integer())
        return saturatedInt(*it);
    if (const auto layers = config.find("layers");
        layers != config.end() && layers->is_array() && !layers->empty() && layers->front().is_object()) {
        const json& first = layers->front();
        if (const auto it = first.find("input_size"); it != first.end() && it->is_number_integer())
            return saturatedInt(*it);
    }
    if (const auto it = config.find("input_size"); it != config.end() && it->is_number_integer())
        return saturatedInt(*it);
    return 1;
}

bool parseNamText(const std::string& fileText, json* document, std::string* error) {
    try {
        json parsed;
        std::string why;
        if (!nam::parseJsonDepthLimited(fileText, parsed, why))
            return fail(error, "not a .nam file (JSON error: " + why + ")");
        if (document) *document = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        return fail(error, std::string("not a .nam file (JSON error: ") + e.what() + ")");
    }
}

bool readNamFileInfo(const json& document, NamFileInfo* info, std::string* error) {
    NamFileInfo local;
    NamFileInfo& target = info ? *info : local;
    try {
        return readInfo(document, target, error);
    } catch (const std::exception& e) {
        return fail(error, std::string("unreadable NAM file: ") + e.what());
    }
}

bool inspectNamFile(const std::string& fileText, NamFileInfo* info, std::string* error) {
    try {
        const auto table = linkedNamArchitectures();
        const int row = gInspectionRow;
        if (row < 0 || static_cast<size_t>(row) >= table.size() || table[static_cast<size_t>(row)].parser == nullptr)
            return fail(error, "NAM core architectures are not linked");
        json document;
        if (!parseNamText(fileText, &document, error)) return false;
        return readNamFileInfo(document, info, error);
    } catch (const std::exception& e) {
        return fail(error, std::string("unreadable NAM file: ") + e.what());
    }
}

}  // namespace vesh
