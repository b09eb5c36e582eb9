/*
 * Seeds the user root from a source folder: it checks the marker, collects the presets, makes the
 * target folder, copies, and writes the marker last.
 */
#include "plugin/presets/starter_rigs.h"

#include <string>
#include <system_error>
#include <vector>

#include "plugin/presets/preset_files.h"
#include "plugin/presets/preset_listing.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

int seedStarterRigs(const fs::path& userRoot, const fs::path& source) {
    std::error_code ec;
    if (userRoot.empty() || source.empty() || !fs::is_directory(source, ec)) return -1;

    const fs::path marker = userRoot / kStarterRigsMarker;
    // Anything there, a dangling link included, is a marker; a state that
    // cannot be read (type none) stops the seeding as well.
    if (fs::symlink_status(marker, ec).type() != fs::file_type::not_found) return -1;

    // Collected before anything is created, so a source without presets leaves the user root
    // untouched.
    std::vector<fs::path> starters;
    for (const auto& item : fs::directory_iterator(source))
        if (isPresetFile(item)) starters.push_back(item.path());
    if (starters.empty()) return -1;

    const fs::path folder = userRoot / "Starter Rigs";
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return -1;

    int count = 0;
    for (const auto& file : starters) {
        const fs::path target = folder / file.filename();
        // symlink_status does not follow links, so a dangling link of this name counts as existing
        // and is skipped too.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        std::string text;
        if (readFileText(file, text) && writePresetFile(target, text)) ++count;
    }
    // A run cut short before this point leaves no marker, so the next call tries again and skips
    // the files already there.
    writePresetFile(marker, kStarterRigsMarkerText);
    return count;
}

}  // namespace OlvarenVesh
