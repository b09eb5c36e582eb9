// make-presets: writes the bundled factory presets (<out>/factory/<category>/)
// and starter rigs (<out>/starter/) over the plug-in's default sound, with
// the amp section of the first amp found in the models folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/catalogue/catalogue_scan.h"
#include "plugin/amp/params/amp_param_model.h"
#include "plugin/presets/preset_document.h"
#include "plugin/presets/preset_files.h"
#include "plugin/presets/preset_sections.h"
#include "plugin/presets/preset_value_laws.h"
#include "plugin/processor/param_table.h"
#include "tools/common/command_line.h"
#include "tools/make-presets/bundled_presets.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::tools::BundledPreset;

constexpr const char* kUsage =
    "usage: make-presets --out DIR [--models DIR] [--ir DIR]\n"
    "  Writes DIR/factory/<category>/<name>.veshpreset and DIR/starter/<name>.veshpreset;\n"
    "  with --models, the presets play the first amp channel found there; with --ir,\n"
    "  their cabinets name the packs of that IR folder.\n";

constexpr std::int32_t kLastParamId = 4096;

// The processor's default of every parameter it keeps a value for; these are
// the defaults the controller registers as well.
PresetState defaultSound() {
    ParamTable table;
    table.setDefaults();
    PresetState state;
    for (std::int32_t id = 0; id <= kLastParamId; ++id)
        if (paramIndex(id) >= 0) state.values[static_cast<std::uint32_t>(id)] = table.value(id);
    return state;
}

PresetState soundOf(const BundledPreset& preset, const PresetState& defaults, const std::vector<vesh::ChannelInfo>& infos) {
    PresetState state = defaults;
    state.values[200] = gainDbToNormalized(preset.inputGainDb);
    state.values[201] = preset.gate ? 1.0 : 0.0;
    state.values[202] = thresholdDbToNormalized(preset.gateThresholdDb);
    state.values[900] = gainDbToNormalized(preset.outputGainDb);
    // A list value of index i among 16 cabinet codes is i / 15.
    state.values[401] = preset.cabCode / 15.0;
    // The last of the pack's preamps: "Drive" in the generated packs.
    if (preset.drivePreamp) state.values[405] = 1.0;
    if (!infos.empty()) {
        state.values[300] = 0.0;
        const auto& knobs = infos.front().knobs;
        for (std::size_t j = 0; j < knobs.size() && j < 12; ++j)
            if (const auto it = preset.ampKnobs.find(knobs[j].name); it != preset.ampKnobs.end())
                state.values[302 + static_cast<std::uint32_t>(j)] = it->second;
    }
    return state;
}

bool writePreset(const fs::path& file, const BundledPreset& preset, const PresetState& state,
                 const AmpSectionContext& context) {
    PresetHeader header;
    header.name = preset.name;
    header.author = "Olvaren Vesh";
    header.version = "1.0.0.0";
    nlohmann::json document = buildPresetDocument(header, writePresetSections(state, context, nullptr));
    if (preset.order > 0) document["order"] = preset.order;
    std::string error;
    if (!writePresetFile(file, presetFileText(document), &error)) {
        std::fprintf(stderr, "make-presets: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", file.string().c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv), {{"--out", 1}, {"--models", 1}, {"--ir", 1}}, &cl,
                                       &error))
        return vesh::tools::usageError("make-presets", error, kUsage);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    fs::path out, models;
    for (const vesh::tools::Option& o : cl.options) {
        if (o.name == "--out") out = o.values[0];
        if (o.name == "--models") models = o.values[0];
        // The cab sections name packs through the IR folder the plug-in reads.
        if (o.name == "--ir") ::setenv("VESH_IR_DIR", o.values[0].c_str(), 1);
    }
    if (out.empty()) return vesh::tools::usageError("make-presets", "--out is needed", kUsage);

    AmpCatalogue catalogue;
    if (!models.empty()) scanAmpSources(catalogue, {}, models);
    const std::vector<vesh::ChannelInfo> infos(catalogue.channels.begin(), catalogue.channels.end());
    const AmpParamModel model = buildAmpParamModel(catalogue);
    const PresetState defaults = defaultSound();
    const AmpSectionContext context{infos, model, defaults};

    for (const BundledPreset& p : vesh::tools::factoryPresetTable())
        if (!writePreset(out / "factory" / p.category / (p.name + ".veshpreset"), p, soundOf(p, defaults, infos), context))
            return 1;
    for (const BundledPreset& p : vesh::tools::starterRigTable())
        if (!writePreset(out / "starter" / (p.name + ".veshpreset"), p, soundOf(p, defaults, infos), context))
            return 1;
    return 0;
}
