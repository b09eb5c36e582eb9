// Prints where the plug-in looks for its content and the settings document.

#include <cstdio>
#include <filesystem>
#include <string>

#include "plugin/core/data_folders.h"
#include "plugin/core/settings_store.h"
#include "tools/common/command_line.h"

namespace {

constexpr const char* kUsage =
    "usage: vesh-info\n"
    "  Prints where the plug-in looks for its content, and the settings document.\n";

std::string describe(const std::filesystem::path& path, const char* whenEmpty = "(not found)") {
    if (path.empty()) return whenEmpty;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    return path.string() + (exists ? "" : "  (does not exist)");
}

void line(const char* label, const std::string& value) {
    std::printf("%-16s %s\n", label, value.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace OlvarenVesh;
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv), {}, &cl, &error))
        return vesh::tools::usageError("vesh-info", error, kUsage);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    if (!cl.positionals.empty())
        return vesh::tools::usageError("vesh-info", "unexpected argument '" + cl.positionals[0] + "'", kUsage);
    const auto documents = documentsDir();

    line("Resources:", describe(resourcesDir()));
    line("Documents:", describe(documents, "(Documents not found)"));

    const auto amps = ampSearchDirs();
    if (amps.empty()) line("Amp folders:", "(none)");
    for (size_t i = 0; i < amps.size(); ++i) line(i == 0 ? "Amp folders:" : "", describe(amps[i]));

    line("Models:", describe(modelsDir()));
    line("IRs:", describe(irDir()));
    line("Settings file:",
         describe(settingsFilePath(), documents.empty() ? "(Documents not found)" : "(not found)"));

    std::printf("Settings document:\n%s\n",
                readSettings().dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}
