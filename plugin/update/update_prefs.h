#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/update/update_types.h"

namespace OlvarenVesh::Update {

// The user's update preferences, kept in the settings section "update".
struct Prefs {
    bool enabled = true;
    std::string skip_version;       // a valid version text or empty
    std::int64_t remind_until = 0;  // Unix seconds
};

inline constexpr const char* kOwnVersion = "1.0.0.0";
inline constexpr std::int64_t kResultFreshSeconds = 86400;
inline constexpr std::int64_t kErrorFreshSeconds = 3600;
inline constexpr std::int64_t kRemindSeconds = 86400;

// A result is fresh at `t` when it is known, stamped above 0, not in the
// future and younger than its lifetime (an hour for an error, else a day).
bool isFresh(const CheckResult& cache, std::int64_t t);

// Defaults first ("enabled" = enabledByDefault); then every key that has its
// proper type and value. A bad key falls back alone; a damaged cache counts
// as nothing known.
void prefsFromJson(const nlohmann::json& section, Prefs& prefs, CheckResult& cache, bool enabledByDefault = true);

// "enabled", "skip_version", "remind_until", and "cache" once a result is known.
nlohmann::json prefsToJson(const Prefs& prefs, const CheckResult& cache);

// The stored "cache" object of a known result.
nlohmann::json cacheJson(const CheckResult& cache);

// "release", "none", "error"; "" for any other kind.
std::string kindName(std::int32_t kind);

// The document's "update" object, made an empty object first when it is
// missing or of another type. The document must be an object.
nlohmann::json& updateSection(nlohmann::json& document);

}  // namespace OlvarenVesh::Update
