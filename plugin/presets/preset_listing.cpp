/*
 * Lists presets and categories by walking a root and at most its direct sub-folders. Directory
 * entries pass isFolder or isPresetFile, become PresetEntry values through entryOf, and are sorted
 * last, because directory iteration has no defined order. The user listings look at names alone,
 * while the factory listing also opens its files to learn their order. Tests of a single entry
 * take an error_code and count a failure as no match, whereas the folder iterators throw.
 */
#include "plugin/presets/preset_listing.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "plugin/core/json_limits.h"
#include "plugin/core/utf8_text.h"
#include "plugin/presets/preset_files.h"
#include "plugin/presets/preset_names.h"
#include "plugin/presets/preset_order.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUserCategory = "User";

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool isFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec);
}

// Returning native() as a std::string relies on a platform whose path strings are narrow.
std::optional<std::string> utf8Name(const fs::path& name) {
    if (!isValidUtf8(name.native())) return std::nullopt;
    return name.native();
}

// The entry of a preset file listed under `category`; none for a name that
// is not UTF-8.
std::optional<PresetEntry> entryOf(const fs::directory_entry& file, const std::string& category) {
    // stem() drops just the last extension, so "Lead.v2.veshpreset" is listed as "Lead.v2".
    auto name = utf8Name(file.path().stem());
    if (!name) return std::nullopt;
    PresetEntry entry;
    entry.category = category;
    entry.name = std::move(*name);
    entry.path = file.path();
    return entry;
}

double factoryOrderOf(const fs::path& file) {
    std::string text;
    if (!readFileText(file, text)) return 1000;
    const auto document = parseJsonLimited(text);
    if (!document.is_object()) return 1000;
    const auto it = document.find("order");
    // Only a JSON number counts: 3 gives 3.0, while the text "3" gives 1000. The end test must
    // come first, as the iterator cannot be read there.
    return it != document.end() && it->is_number() ? it->get<double>() : 1000;
}

// Every preset file directly in `folder`, listed under `category`.
void appendPresetsIn(const fs::path& folder, const std::string& category, std::vector<PresetEntry>& out) {
    for (const auto& item : fs::directory_iterator(folder))
        if (isPresetFile(item))
            if (auto entry = entryOf(item, category)) out.push_back(std::move(*entry));
}

}  // namespace

bool isPresetFile(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && asciiLower(entry.path().extension().native()) == kPresetExtension;
}

std::vector<std::string> listPresetCategories(const fs::path& userRoot) {
    std::vector<std::string> categories{std::string(kUserCategory)};
    if (isFolder(userRoot)) {
        for (const auto& item : fs::directory_iterator(userRoot)) {
            if (!isFolder(item)) continue;
            auto name = utf8Name(item.path().filename());
            // The list already starts with "User", so a folder of that exact name would appear
            // twice. The comparison minds case: a folder "user" becomes a category of its own.
            if (name && *name != kUserCategory && isValidPresetName(*name)) categories.push_back(std::move(*name));
        }
    }
    std::sort(categories.begin(), categories.end(),
              [](const std::string& a, const std::string& b) { return categoryLess(a, b); });
    return categories;
}

std::vector<PresetEntry> listUserPresets(const fs::path& userRoot) {
    std::vector<PresetEntry> out;
    if (!isFolder(userRoot)) return out;
    for (const auto& item : fs::directory_iterator(userRoot)) {
        // A folder called "Lead.veshpreset" is not a regular file, so it fails this test and is
        // still taken as a category below.
        if (isPresetFile(item)) {
            if (auto entry = entryOf(item, std::string(kUserCategory))) out.push_back(std::move(*entry));
        } else if (isFolder(item)) {
            if (auto category = utf8Name(item.path().filename())) appendPresetsIn(item.path(), *category, out);
        }
    }
    std::sort(out.begin(), out.end(), userPresetLess);
    return out;
}

std::vector<PresetEntry> listFactoryPresets(const fs::path& factoryRoot) {
    std::vector<PresetEntry> out;
    if (!isFolder(factoryRoot)) return out;
    for (const auto& item : fs::directory_iterator(factoryRoot)) {
        if (!isFolder(item)) continue;
        if (auto category = utf8Name(item.path().filename())) appendPresetsIn(item.path(), *category, out);
    }
    // The order has to be filled in before the sort, since factoryPresetLess compares it within a
    // category.
    for (auto& entry : out) {
        entry.factory = true;
        entry.order = factoryOrderOf(entry.path);
    }
    std::sort(out.begin(), out.end(), factoryPresetLess);
    return out;
}

}  // namespace OlvarenVesh
