/*
 * Maps between preset names and file paths. userPresetPath builds a path from names, and the two
 * resolve functions go the other way through resolvePreset, which judges a path by its extension
 * and its place under the root. Nothing here tests that the file exists.
 */
#include "plugin/presets/preset_paths.h"

#include <system_error>
#include <vector>

#include "plugin/core/data_folders.h"
#include "plugin/presets/preset_listing.h"
#include "plugin/presets/preset_order.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

namespace {

enum class Store { user, factory };

bool resolvePreset(Store store, const fs::path& root, const fs::path& file, PresetEntry& entry) {
    // The conversions and path operations below can throw; the catch turns that into a plain
    // refusal.
    try {
        if (root.empty() || file.empty()) return false;
        if (asciiLower(file.extension().native()) != kPresetExtension) return false;

        std::error_code ec;
        // weakly_canonical resolves the part of a path that exists and only normalises the rest,
        // so a root or file not yet created does not fail for that reason.
        fs::path canonicalRoot = fs::weakly_canonical(root, ec);
        if (ec) return false;
        const fs::path canonicalFile = fs::weakly_canonical(file, ec);
        if (ec) return false;
        // A root that does not exist keeps a trailing separator, which would
        // count as one more element to step over.
        if (!canonicalRoot.has_filename()) canonicalRoot = canonicalRoot.parent_path();

        const fs::path relative = canonicalFile.lexically_relative(canonicalRoot);
        if (relative.empty() || relative.is_absolute()) return false;
        const std::vector<fs::path> parts(relative.begin(), relative.end());
        // With the root /p, /p/Clean/a.veshpreset leaves "Clean" and the file name, two parts. A
        // file /a.veshpreset leaves ".." and the file name, also two parts, so the count alone
        // would let it through.
        const bool shapeOk = store == Store::user
                                 ? (parts.size() == 1 || parts.size() == 2) && parts.front() != ".."
                                 : parts.size() == 2 && parts.front() != ".." && parts.front() != ".";
        if (!shapeOk) return false;

        // Both texts are built before entry is written, so a failure in building them leaves entry
        // as it was.
        std::string name = pathToUtf8(canonicalFile.stem());
        std::string category = parts.size() == 1 ? std::string("User") : pathToUtf8(parts.front());
        entry.path = canonicalFile;
        entry.name = std::move(name);
        entry.category = std::move(category);
        if (store == Store::factory) entry.factory = true;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

fs::path userPresetPath(const fs::path& userRoot, const std::string& category, const std::string& name) {
    // The extension is appended as text because replace_extension would turn "Lead.v2" into
    // "Lead.veshpreset".
    const fs::path fileName = pathFromUtf8(name + kPresetExtension);
    if (category.empty() || category == "User") return userRoot / fileName;
    return userRoot / pathFromUtf8(category) / fileName;
}

bool resolveUserPreset(const fs::path& userRoot, const fs::path& file, PresetEntry& entry) {
    return resolvePreset(Store::user, userRoot, file, entry);
}

bool resolveFactoryPreset(const fs::path& factoryRoot, const fs::path& file, PresetEntry& entry) {
    return resolvePreset(Store::factory, factoryRoot, file, entry);
}

}  // namespace OlvarenVesh
