#pragma once

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// The machine-wide settings document: one JSON object, one top-level key per
// section. Every read goes through readSettings and every change through
// updateSettings, which carry sections they do not know over unchanged.
// Nothing here throws.

// VESH_SETTINGS_FILE when set and non-empty (any length), else
// <Documents>/OlvarenVesh/settings.json; empty when there is no Documents folder.
std::filesystem::path settingsFilePath();

// The file's document when it parses as a JSON object, else an empty object.
// Takes no lock.
nlohmann::json loadSettingsFile(const std::filesystem::path& file);

// The whole document; an empty object on any failure, and when called from
// inside an updater.
nlohmann::json readSettings();

// Read-modify-write of the whole document under the process-wide settings
// lock and a lock file beside the document ("settings.json.lock") that holds
// across processes. The updater returns false to leave the file untouched (the call then
// returns true). False on any failure, including a throwing updater, an
// empty updater and a call from inside another updater; the old file stays
// in place until the new one is complete.
bool updateSettings(const std::function<bool(nlohmann::json&)>& updater);

}  // namespace OlvarenVesh
