#pragma once

// A controller over the test catalogue with user and factory preset folders
// of its own (and its own MIDI map file), and a writer of small preset
// files. Factory presets are listed when the controller initialises, so a
// test writes them before `begin`.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "plugin/presets/preset_document.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

namespace vesh::test {

class PresetCommandTest : public ControllerWithCatalogue {
protected:
    using json = nlohmann::json;

    void SetUp() override {
        ControllerWithCatalogue::SetUp();
        std::filesystem::create_directories(userRoot());
    }
    void begin() { start(true); }

    std::filesystem::path userRoot() const { return dir / "user"; }
    std::filesystem::path factoryRoot() const { return dir / "resources" / "factory"; }

    // A preset document whose output level tells presets apart; `extra`
    // members are merged into the document, "sections" ones into its
    // sections.
    static json presetDocument(const std::string& name, double gainDb = 0.0, const json& extra = json::object()) {
        json sections = {{"output", {{"gain_db", gainDb}}}};
        json document = OlvarenVesh::buildPresetDocument({name, "", "", "", {}}, sections);
        for (auto& [key, value] : extra.items()) {
            if (key == "sections")
                for (auto& [k, v] : value.items()) document["sections"][k] = v;
            else
                document[key] = value;
        }
        return document;
    }
    std::filesystem::path writePreset(const std::filesystem::path& file, const json& document) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << document.dump();
        return file;
    }
    std::filesystem::path userPreset(const std::string& category, const std::string& name, double gainDb = 0.0) {
        const auto folder = category == "User" ? userRoot() : userRoot() / category;
        return writePreset(folder / (name + ".veshpreset"), presetDocument(name, gainDb));
    }
    std::filesystem::path factoryPreset(const std::string& category, const std::string& name, int order) {
        return writePreset(factoryRoot() / category / (name + ".veshpreset"),
                           presetDocument(name, 0.0, {{"order", order}}));
    }
    // Four factory presets: Clean/Glass, Clean/Chime, Drive/Crunch, Drive/Lead.
    void fourFactoryPresets() {
        factoryPreset("Clean", "Glass", 1);
        factoryPreset("Clean", "Chime", 2);
        factoryPreset("Drive", "Crunch", 1);
        factoryPreset("Drive", "Lead", 2);
    }

    json call(const std::string& fn, const json& args = json::array()) { return controller->presetCall(fn, args); }
    static std::string text(const std::filesystem::path& p) { return p.string(); }
    static json readJson(const std::filesystem::path& p) {
        std::ifstream in(p);
        return json::parse(in, nullptr, false);
    }

    ScopedEnv presetsDir{"VESH_PRESETS_DIR", (dir / "user").string()};
    ScopedEnv factoryDir{"VESH_FACTORY_PRESETS_DIR", (dir / "resources").string()};
    ScopedEnv midiFile{"VESH_MIDI_FILE", (dir / "map.veshmidimap").string()};
};

}  // namespace vesh::test
