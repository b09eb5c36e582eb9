// settings.json: the bytes as the file, read whole and by the sections'
// readers (editor size, tuner, update preferences), then changed once by an
// updater that adds a key of its own: every other top-level key of an object
// document must come through unchanged.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_scratch.h"
#include "plugin/chain/tuner/tuner_settings.h"
#include "plugin/core/settings_store.h"
#include "plugin/controller/ui_size_settings.h"
#include "plugin/update/update_prefs.h"

namespace fs = std::filesystem;

namespace {

fs::path settingsFile() { return vesh::fuzz::scratchFolder("vesh-fuzz-settings") / "settings.json"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VESH_SETTINGS_FILE", settingsFile().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = settingsFile();
    vesh::fuzz::emptyFolder(file.parent_path());
    vesh::fuzz::writeBytes(file, vesh::fuzz::textOf(data, size));
    const nlohmann::json before = OlvarenVesh::loadSettingsFile(file);
    if (!before.is_object()) {
        std::fprintf(stderr, "loadSettingsFile gave a non-object\n");
        std::abort();
    }
    (void)OlvarenVesh::UiSize::machineUiSettings();
    (void)OlvarenVesh::readTunerSettings(file);
    if (const auto update = before.find("update"); update != before.end()) {
        OlvarenVesh::Update::Prefs prefs;
        OlvarenVesh::Update::CheckResult cache;
        OlvarenVesh::Update::prefsFromJson(*update, prefs, cache);
        (void)OlvarenVesh::Update::prefsToJson(prefs, cache);
    }
    if (!OlvarenVesh::updateSettings([](nlohmann::json& document) {
            document["fuzz-added"] = 1;
            return true;
        }))
        return 0;
    const nlohmann::json after = OlvarenVesh::readSettings();
    for (const auto& [key, value] : before.items())
        if (key != "fuzz-added" && (!after.contains(key) || after[key] != value)) {
            std::fprintf(stderr, "the section \"%s\" changed\n", key.c_str());
            std::abort();
        }
    return 0;
}
