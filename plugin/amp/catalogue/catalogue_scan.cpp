/*
 * Fills the catalogue from package folders and then from loose model pairs. readPackages keeps one
 * package per id, addPackageChannels turns each into channels, and addModelPairs adds the pairs
 * that no package replaces. Packages must go first, because the pair step compares against the
 * channels and amp keys they leave behind. One probe engine serves the whole scan, with models
 * loaded into its slot 0 and their info copied out before the next load.
 */
#include "plugin/amp/catalogue/catalogue_scan.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "plugin/amp/catalogue/amp_file_classification.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/utf8_text.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

namespace {

// The regular files (links followed) of one folder, not its subfolders. A
// folder that cannot be opened gives nothing; an error part-way keeps the
// entries listed before it.
std::vector<fs::path> regularFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A separate error code keeps one entry with an unreadable status from ending the listing;
        // only a failed increment does that.
        std::error_code statusError;
        if (it->is_regular_file(statusError)) out.push_back(it->path());
    }
    return out;
}

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// On POSIX, native() gives the name's bytes unconverted, so suffixes can be matched even when the
// name is not valid UTF-8.
std::string nameBytes(const fs::path& path) { return path.filename().native(); }

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string classificationText(const fs::path& file) {
    std::string text;
    classifyAmpFile(file, &text);
    return text;
}

// Step 3: the newest version of every package id, ties to the first met.
std::map<std::string, veshamp::AmpPackage> readPackages(AmpCatalogue& catalogue) {
    std::map<std::string, veshamp::AmpPackage> held;
    for (const fs::path& folder : catalogue.folders) {
        if (!isFolder(folder)) continue;
        std::vector<fs::path> files;
        for (fs::path& file : regularFiles(folder))
            if (lowerExtension(file) == ".veshamp") files.push_back(std::move(file));
        // Directory order is unspecified. Sorting makes the winner between equal versions the same
        // on every scan: earlier folder first, then earlier path.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            veshamp::AmpPackage package;
            std::string message;
            if (!veshamp::readPackage(file, package, &message)) {
                catalogue.log += logFileName(file) + ": rejected: " + message + "\n";
                continue;
            }
            const std::string id = package.header.packageId;
            const auto it = held.find(id);
            if (it == held.end())
                held.emplace(id, std::move(package));
            else if (compareDottedVersions(package.header.version, it->second.header.version) > 0)
                it->second = std::move(package);
        }
    }
    return held;
}

// Either path may stay empty, when only one of the two files exists; at least one is set, since an
// entry is created by the file that fills it.
struct PairEntry {
    fs::path eco;
    fs::path hq;
};

void addModelPairs(AmpCatalogue& catalogue, const fs::path& modelsFolder, vesh::AmpEngine& probe) {
    if (!isFolder(modelsFolder)) return;

    // Replacement sets: what the package channels already provide.
    std::set<std::string> modelIds;
    // Both sets are taken before the first pair is added, so pairs are compared with the packages'
    // channels and not with each other.
    for (const AmpChannel& channel : catalogue.channels)
        for (const AmpVariant& variant : channel.variants) modelIds.insert(variant.modelChannelId);
    std::set<std::string> ampKeys;
    for (const veshamp::AmpPackage& package : catalogue.packages) ampKeys.insert(package.ampKeys.begin(), package.ampKeys.end());

    std::map<std::string, PairEntry> pairs;
    std::vector<fs::path> lone;
    for (fs::path& file : regularFiles(modelsFolder)) {
        const std::string name = nameBytes(file);
        // The length test demands a non-empty base. "clean.eco.nam" has 13 bytes and gives the key
        // "clean", where "clean.hq.nam" joins it. These suffixes are case-sensitive; other
        // spellings fall through to the extension test.
        if (name.size() > 8 && endsWith(name, ".eco.nam"))
            pairs[name.substr(0, name.size() - 8)].eco = std::move(file);
        else if (name.size() > 7 && endsWith(name, ".hq.nam"))
            pairs[name.substr(0, name.size() - 7)].hq = std::move(file);
        else if (lowerExtension(file) == ".nam")
            lone.push_back(std::move(file));
    }

    for (const auto& [rawBase, entry] : pairs) {
        const std::string base = logFileName(fs::path(rawBase));
        std::string message;
        if (!probe.loadChannel(0, entry.eco, entry.hq, &message)) {
            catalogue.log += base + ": skipped: " + message + " [" +
                             classificationText(entry.eco.empty() ? entry.hq : entry.eco) + "]\n";
            continue;
        }
        const vesh::EngineChannel* slot = probe.slotAt(0);
        if (!slot) continue;
        // Refers into the probe's slot 0, so whatever is needed must be copied before the next
        // pair is loaded there.
        const vesh::ChannelInfo& info = slot->head;
        if (modelIds.count(info.channelId) || ampKeys.count(ampKeyOf(info))) {
            catalogue.log += base + ": hidden: replaced by an installed amp package\n";
            continue;
        }
        // Comes after the replacement test, so a hidden pair does not trip the limit.
        if (catalogue.channels.size() >= static_cast<std::size_t>(kMaxAmpChannels)) {
            catalogue.log += base + ": skipped: more than " + std::to_string(kMaxAmpChannels) + " channels installed\n";
            break;
        }
        AmpChannel channel;
        // Assigns only the ChannelInfo base part; the fields that AmpChannel adds keep their
        // defaults until set below.
        static_cast<vesh::ChannelInfo&>(channel) = info;
        channel.ecoPath = entry.eco;
        channel.hqPath = entry.hq;
        AmpVariant variant;
        variant.modelChannelId = info.channelId;
        variant.ecoPath = entry.eco;
        variant.hqPath = entry.hq;
        channel.variants.push_back(std::move(variant));
        catalogue.channels.push_back(std::move(channel));
    }

    for (const fs::path& file : lone)
        catalogue.log += logFileName(file) + ": not an amp channel pair: " + classificationText(file) + "\n";
}

std::string repairedUtf8(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8SequenceLength(bytes, i);
        // Zero means no valid sequence starts here. One byte is replaced and the scan moves on by
        // one, so it always advances and finds the next valid character: "a", 0xFF, "b" becomes
        // "a", U+FFFD, "b".
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, len);
            i += len;
        }
    }
    return out;
}

}  // namespace

std::string logFileName(const fs::path& path) {
    const fs::path name = path.filename();
    try {
        return pathToUtf8(name);
    } catch (const std::exception&) {
        return repairedUtf8(name.native());
    }
}

void scanAmpSources(AmpCatalogue& catalogue, const std::vector<fs::path>& ampFolders, const fs::path& modelsFolder) {
    // Drops the results of an earlier scan. ampFolders must not refer to catalogue.folders, which
    // is reset here before it is copied.
    catalogue = AmpCatalogue();
    std::unique_ptr<vesh::AmpEngine> probe = vesh::createAmpEngine();
    catalogue.folders = ampFolders;
    std::map<std::string, veshamp::AmpPackage> held = readPackages(catalogue);
    // The map is ordered by package id, so the channel order does not depend on which folder a
    // package came from.
    for (auto& [id, package] : held) addPackageChannels(catalogue, std::move(package), *probe);
    addModelPairs(catalogue, modelsFolder, *probe);
    catalogue.numberVariants();
}

void scanInstalledAmps(AmpCatalogue& catalogue) { scanAmpSources(catalogue, ampSearchDirs(), modelsDir()); }

}  // namespace OlvarenVesh
