/*
 * Finds the two preset roots and decides whether a file counts as a preset below one of them. Both
 * checks share one helper that resolves root and file to canonical form and splits the remainder
 * into path elements; the number of elements then decides. Errors count as "not a preset".
 */
#include "plugin/midi/recall_preset_folders.h"

#include <algorithm>
#include <vector>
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
    // "factory" is appended to the environment folder as well, so the variable must name its
    // parent.
    return resources.empty() ? fs::path{} : resources / "factory";
}

namespace {

// The canonical file's path elements below the canonical root, for a
// preset file; empty when it is none or lies outside.
std::vector<fs::path> presetPartsBelow(const fs::path& root, const fs::path& file, fs::path& canonicalFile) {
    if (root.empty() || file.empty()) return {};
    std::string extension = file.extension().string();
    // Lowercases ASCII letters only, independent of the locale, so ".VeshPreset" is accepted too.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (extension != ".veshpreset") return {};
    std::error_code ec;
    // The weak form also accepts paths whose last parts do not exist yet. Both sides must be
    // resolved, or a link in the root would make files inside it look foreign.
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    if (ec) return {};
    canonicalFile = fs::weakly_canonical(file, ec);
    if (ec) return {};
    const fs::path relative = canonicalFile.lexically_relative(canonicalRoot);
    if (relative.empty() || relative.is_absolute()) return {};
    std::vector<fs::path> parts(relative.begin(), relative.end());
    // ".." means the file lies outside the root, "." that it is the root itself.
    if (parts.front() == ".." || parts.front() == ".") return {};
    return parts;
}

}  // namespace

bool userPresetBelow(const fs::path& root, const fs::path& file, std::string& category) {
    try {
        fs::path canonicalFile;
        const auto parts = presetPartsBelow(root, file, canonicalFile);
        // With root /p, /p/a.veshpreset has one part and gives "User", /p/Lead/a.veshpreset has
        // two and gives "Lead", and anything deeper is refused.
        if (parts.empty() || parts.size() > 2) return false;
        category = parts.size() == 1 ? std::string("User") : pathToUtf8(parts.front());
        return true;
    } catch (...) {
        return false;
    }
}

bool factoryPresetBelow(const fs::path& root, const fs::path& file, std::string& category, std::string& fileName) {
    try {
        fs::path canonicalFile;
        const auto parts = presetPartsBelow(root, file, canonicalFile);
        if (parts.size() != 2) return false;
        category = pathToUtf8(parts.front());
        // Taken from the resolved path, so a link is named by the file it leads to.
        fileName = pathToUtf8(canonicalFile.filename());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace OlvarenVesh
