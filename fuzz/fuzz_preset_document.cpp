// Feeds arbitrary text to the preset document path of a load: parse (no
// exceptions, no comments), validate, read the sections over the defaults,
// migrate the cabinet blocks. Whatever a valid document reads to must be
// written back as a document that validates again.
//
// A small IR pack is written to a temporary folder at start-up so the cab
// section's name mapping has a pack to map against.

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/amp/params/amp_param_model.h"
#include "plugin/presets/preset_document.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_sections.h"

using namespace OlvarenVesh;
namespace fs = std::filesystem;

namespace {

// Checks the preset load path against a fixed world. The one-time initialiser lays a small IR
// folder on disk and names it in VESH_IR_DIR, and the first input that validates builds the shared
// Context. Each such input is read over the Context's defaults, written back and validated again,
// and its original sections also go through the cabinet migration. Input that fails to parse or
// validate ends the run early, while a broken expectation traps.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

void writeIrFolder(const fs::path& root) {
    const fs::path pack = root / "mic_position" / "main";
    writeFile(root / "mic_position" / "mics.json",
              R"({"mics": [{"token": "MK7", "name": "Mark 7", "formerly": ["OLD7"]},
                           {"token": "R1", "name": "Ribbon"}]})");
    writeFile(pack / "pack.json",
              R"({"format": "olvaren-cab-pack", "code": 3, "name": "Main", "preamp_aliases": {"Crunch": "Drive"}})");
    // The files have no content, so their names alone set them apart: three share Cap and MK7 and
    // differ in the inch figures, the fourth uses Cone, R1 and Drive.
    for (const char* name : {"S Cap c s MK7 0in 2in Clean.wav", "S Cap c s MK7 1in 2in Clean.wav",
                             "S Cap c s MK7 0in 4in Clean.wav", "S Cone c s R1 0in 2in Drive.wav"})
        writeFile(pack / name, "");
}

vesh::KnobInfo knob(const char* name, bool shared) {
    vesh::KnobInfo k;
    k.name = name;
    k.shared = shared;
    return k;
}

struct Context {
    std::vector<vesh::ChannelInfo> channels;
    AmpParamModel model;
    PresetState defaults;
};

// Built on the first call and shared by later inputs, so a change made to it during one input
// would show up in the next.
Context& context() {
    static Context c = [] {
        Context made;
        vesh::ChannelInfo clean;
        clean.channelId = "com.example.duo/clean";
        clean.ampId = "com.example.duo";
        clean.ampDisplayName = "Duo";
        clean.knobs = {knob("gain", true), knob("presence", false)};
        // Starts as a copy, so both channels keep the same ampId and knobs and differ only in id
        // and order.
        vesh::ChannelInfo lead = clean;
        lead.channelId = "com.example.duo/lead";
        lead.order = 1;
        vesh::ChannelInfo tweed;
        tweed.channelId = "tweed_normal";
        tweed.knobs = {knob("Drive", true)};
        made.channels = {clean, lead, tweed};
        made.model = AmpParamModel::build(made.channels);
        // The lookup result becomes an index without a test, so this key has to stay equal to the
        // ampId given to the two channels above.
        auto& group = made.model.groups[static_cast<std::size_t>(made.model.groupIndexByKey("com.example.duo"))];
        group.packageId = "com.example.duo";
        group.version = "2.0";
        AmpSwitch voicing;
        voicing.id = "voicing";
        voicing.label = "Voicing";
        voicing.optionIds = {"bright", "dark"};
        voicing.optionLabels = {"Bright", "Dark"};
        group.switches = {voicing};
        // Ids 200 to 1127 get 0.5, inside the 0 to 1 range the target later demands of every
        // loaded value. The two special values below must come after this loop, or it would reset
        // them.
        for (std::uint32_t id = 200; id < 1128; ++id) made.defaults.values[id] = 0.5;
        made.defaults.values[401] = 3.0 / 15.0;
        made.defaults.values[409] = 3.0 / 15.0;
        return made;
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The process id in the name keeps fuzz processes that run side by side out of each other's
    // folder.
    static const fs::path root = fs::temp_directory_path() / ("vesh-fuzz-presets-" + std::to_string(::getpid()));
    writeIrFolder(root);
    ::setenv("VESH_IR_DIR", root.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = nlohmann::json::parse(text, nullptr, false, false);
    // With exceptions turned off, a syntax error shows only as a discarded value, so this test
    // must come before any use of the document.
    if (document.is_discarded()) return 0;
    std::string error;
    if (!validatePresetDocument(document, &error)) {
        // A refusal has to explain itself: an empty message counts as a failure.
        if (error.empty()) __builtin_trap();
        return 0;
    }

    Context& c = context();
    const AmpSectionContext reading{c.channels, c.model, c.defaults};
    const PresetLoad load = readPresetSections(document, c.defaults, reading);
    // The negated range test also traps on NaN, which would slip past a check for value < 0 or
    // value > 1.
    for (const auto& [id, value] : load.state.values)
        if (!(value >= 0.0 && value <= 1.0)) __builtin_trap();

    const nlohmann::json sections = writePresetSections(load.state, reading, load.keptAmpSection);
    const nlohmann::json written = buildPresetDocument(PresetHeader{"fuzz", "", "", "", {}}, sections);
    if (!validatePresetDocument(written)) __builtin_trap();
    // The comparison has to accept a document against itself, whatever numbers the input brought
    // in.
    if (!jsonNearlyEqual(sections, sections, 1e-5)) __builtin_trap();

    double revision = 1;
    presetRevision(document, revision);
    // Converting a double that int cannot hold is undefined, so non-finite values and magnitudes
    // from 1e9 up become 1. For example, 4.7 gives 4 and 1e9 gives 1.
    const int whole = std::isfinite(revision) && std::fabs(revision) < 1e9 ? static_cast<int>(revision) : 1;
    // Migration gets the sections as they came in, not the ones rewritten above, so old cabinet
    // blocks reach it untouched.
    const nlohmann::json migrated = migrateCabMicSections(jsonMember(document, "sections"), whole, reading);
    if (!migrated.is_object()) __builtin_trap();
    (void)written.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
