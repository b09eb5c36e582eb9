// Prints where the plug-in looks for its content and the settings document,
// for a given bundle: the folders depend on where its module lies.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "plugin/core/data_folders.h"
#include "plugin/core/settings_store.h"
#include "plugin/presets/preset_folders.h"
#include "tools/common/command_line.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: vesh-info [--plugin PATH.vst3]\n"
    "  Prints where the plug-in in PATH.vst3 (or its module file) looks for its content, and the\n"
    "  settings document. Without --plugin: the bundle of the build tree this program belongs to,\n"
    "  else ~/.vst3/OlvarenVesh.vst3.\n";

constexpr const char* kBundleName = "OlvarenVesh.vst3";

std::string describe(const fs::path& path, const char* whenEmpty = "(not found)") {
    if (path.empty()) return whenEmpty;
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    return path.string() + (exists ? "" : "  (does not exist)");
}

void line(const char* label, const std::string& value) { std::printf("%-16s %s\n", label, value.c_str()); }

// The build tree keeps its programs in <build>/tools and the bundle in
// <build>; an installed bundle lies in ~/.vst3.
fs::path defaultBundle() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path built = self.parent_path().parent_path() / kBundleName;
        if (fs::is_directory(built, ec)) return built;
    }
    const fs::path home = OlvarenVesh::envPath("HOME");
    return home.empty() ? fs::path() : home / ".vst3" / kBundleName;
}

// The module a host loads from a bundle: Contents/x86_64-linux/<name>.so.
// Anything else is taken for the module file itself.
fs::path moduleOf(const fs::path& plugin) {
    std::error_code ec;
    if (plugin.extension() != ".vst3" && !fs::is_directory(plugin, ec)) return plugin;
    return plugin / "Contents" / "x86_64-linux" / (plugin.stem().string() + ".so");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace OlvarenVesh;
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv), {{"--plugin", 1}}, &cl, &error))
        return vesh::tools::usageError("vesh-info", error, kUsage);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    if (!cl.positionals.empty())
        return vesh::tools::usageError("vesh-info", "unexpected argument '" + cl.positionals[0] + "'", kUsage);
    fs::path plugin;
    for (const vesh::tools::Option& o : cl.options) plugin = o.values[0];
    if (plugin.empty()) plugin = defaultBundle();
    // Absolute, so the folders read the same from wherever they are used.
    std::error_code ec;
    if (!plugin.empty()) plugin = fs::absolute(plugin, ec).lexically_normal();

    const fs::path module = plugin.empty() ? fs::path() : moduleOf(plugin);
    const fs::path resources = resourcesDirForModule(module);
    const fs::path presets = presetResourcesRoot(resources);
    const auto documents = documentsDir();

    line("Module:", describe(module));
    line("Resources:", describe(resources));
    line("Documents:", describe(documents, "(Documents not found)"));

    const auto amps = ampSearchDirs(resources);
    if (amps.empty()) line("Amp folders:", "(none)");
    for (size_t i = 0; i < amps.size(); ++i) line(i == 0 ? "Amp folders:" : "", describe(amps[i]));

    line("Models:", describe(modelsDir(resources)));
    line("IRs:", describe(irDir(resources)));
    line("Factory presets:", describe(factoryPresetsRoot(presets)));
    line("User presets:", describe(userPresetsRoot(), documents.empty() ? "(Documents not found)" : "(not found)"));
    line("Settings file:",
         describe(settingsFilePath(), documents.empty() ? "(Documents not found)" : "(not found)"));

    std::printf("Settings document:\n%s\n",
                readSettings().dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}
