#include "plugin/midi/recall_preset_folders.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

fs::path recallUserPresetsRoot() {
    if (auto fromEnv = envPath("VESH_PRESETS_DIR"); !fromEnv.empty()) return fromEnv;
    const fs::path documents = documentsDir();
    return documents.empty() ? fs::path{} : documents / "OlvarenVesh" / "Presets";
}

fs::path recallFactoryPresetsRoot() {
    fs::path resources = envPath("VESH_FACTORY_PRESETS_DIR");
    if (resources.empty()) {
        const fs::path bundle = resourcesDir();
        if (!bundle.empty()) resources = bundle / "presets";
    }
    return resources.empty() ? fs::path{} : resources / "factory";
}

bool factoryPresetBelow(const fs::path& root, const fs::path& file, std::string& category, std::string& fileName) {
    try {
        if (root.empty() || file.empty()) return false;
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (extension != ".veshpreset") return false;
        std::error_code ec;
        const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
        if (ec) return false;
        const fs::path canonicalFile = fs::weakly_canonical(file, ec);
        if (ec) return false;
        const fs::path relative = canonicalFile.lexically_relative(canonicalRoot);
        if (relative.empty() || relative.is_absolute()) return false;
        if (std::distance(relative.begin(), relative.end()) != 2) return false;
        const fs::path first = *relative.begin();
        if (first == ".." || first == ".") return false;
        category = pathToUtf8(first);
        fileName = pathToUtf8(canonicalFile.filename());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace OlvarenVesh
