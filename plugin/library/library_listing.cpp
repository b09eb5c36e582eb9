/*
 * Answers the library's browsing requests as JSON: one folder, a search through a kind folder, and
 * the recently used files. Each request takes one copy of the metadata under the library mutex,
 * then walks the disk without the lock and joins favourites and tags to the files by relative
 * path. Failures do not reach the caller as exceptions from these three; they return what was
 * gathered so far. Since the mutex is not recursive, a caller must not already hold it.
 */
#include "plugin/library/library_listing.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "plugin/core/data_folders.h"
#include "plugin/library/library_meta.h"
#include "plugin/library/tone3000_sidecars.h"

namespace OlvarenVesh {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The lock ends with this function, so a slow disk walk does not block other users of the
// metadata, and changes made meanwhile do not show up halfway through a listing.
json metadataCopy() {
    std::lock_guard<std::mutex> lock(libraryMutex());
    return readLibraryMeta();
}

bool utf8Name(const fs::path& path, std::string& name) {
    try {
        name = pathToUtf8(path.filename());
        return true;
    } catch (...) {
        return false;
    }
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Sorts by the lower-cased key in byte order. Names equal but for case keep the order the folder
// walk gave them. The entries are moved out, so the vector is used up afterwards.
json sortedByName(std::vector<std::pair<std::string, json>>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json out = json::array();
    for (auto& [key, entry] : entries) out.push_back(std::move(entry));
    return out;
}

// "  Crunch  DARK " gives "crunch" and "dark"; a blank query gives no words, which searchLibrary
// treats as matching everything.
std::vector<std::string> queryWords(std::string_view query) {
    std::vector<std::string> words;
    const std::string lower = lowerAscii(query);
    constexpr std::string_view kBlanks = " \t\n\r\v\f";
    std::size_t start = lower.find_first_not_of(kBlanks);
    while (start != std::string::npos) {
        const std::size_t end = lower.find_first_of(kBlanks, start);
        words.push_back(lower.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? end : lower.find_first_not_of(kBlanks, end);
    }
    return words;
}

void addPackInfo(json& listing, const fs::path& kindFolder, std::string_view folder) {
    const std::string pack = tone3000PackFolder(folder);
    if (pack.empty()) return;
    const auto sidecars = readTone3000Sidecars(kindFolder / pathFromUtf8(pack));
    if (sidecars.empty()) return;
    json info = tone3000InfoFromSidecar(sidecars.front(), pack);
    info["count"] = static_cast<std::uint64_t>(sidecars.size());
    listing["tone3000"] = std::move(info);
}

}  // namespace

// Takes the metadata as an argument instead of reading it, so one copy serves a whole listing and
// no lock is needed here.
json libraryFileJson(LibraryKind kind, const fs::path& file, std::string_view rel, const json& document) {
    const json item = itemMetaFromDoc(document, kind, rel);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // item is const, so reading a member cannot create it: itemMetaFromDoc has to deliver both
    // "fav" and "tags".
    json entry = {{"rel", rel}, {"size", ec ? std::int64_t{-1} : static_cast<std::int64_t>(size)},
                  {"fav", item["fav"]}, {"tags", item["tags"]}};
    try {
        entry["name"] = pathToUtf8(file.filename());
        entry["path"] = pathToUtf8(file);
    } catch (...) {
        // Both are cleared together, so a failure on the path does not leave a name without one.
        entry["name"] = "";
        entry["path"] = "";
    }
    return entry;
}

json listLibrary(LibraryKind kind, std::string_view folder) {
    // The complete shape is set up first, so early returns and failures still hand back each of
    // these members.
    json listing = {{"kind", libraryKindKey(kind)}, {"folder", folder},         {"folders", json::array()},
                    {"files", json::array()},       {"exists", false},          {"parent", nullptr},
                    {"root", ""}};
    try {
        const fs::path kindFolder = libraryKindFolder(kind);
        listing["root"] = pathToUtf8(kindFolder);
        if (kindFolder.empty() || !isSafeRelativePath(folder)) return listing;
        const std::string folderText(folder);
        const fs::path target = folder.empty() ? kindFolder : kindFolder / pathFromUtf8(folderText);
        if (!isDirectory(target)) return listing;

        listing["exists"] = true;
        if (!folder.empty()) {
            // "a/b/c" has the parent "a/b" and "a" has "", the kind folder itself; at the kind
            // folder the parent stays null, so null and "" must not be merged.
            const std::size_t slash = folderText.rfind('/');
            listing["parent"] = slash == std::string::npos ? std::string() : folderText.substr(0, slash);
        }
        const json document = metadataCopy();

        std::vector<std::pair<std::string, json>> folders, files;
        std::error_code ec;
        fs::directory_iterator it(target, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::string name;
            // Names starting with a dot and names that cannot be turned into UTF-8 are left out,
            // files and folders alike.
            if (!utf8Name(it->path(), name) || name.empty() || name.front() == '.') continue;
            const std::string rel = folder.empty() ? name : folderText + "/" + name;
            if (isDirectory(it->path())) {
                folders.emplace_back(lowerAscii(name), json{{"name", name}, {"rel", rel}});
            } else if (isRegularFile(it->path()) && hasKindExtension(kind, it->path())) {
                files.emplace_back(lowerAscii(name), libraryFileJson(kind, it->path(), rel, document));
            }
        }
        listing["folders"] = sortedByName(folders);
        listing["files"] = sortedByName(files);
        // Comes last, so a failure in the sidecars leaves the folders and files in place.
        addPackInfo(listing, kindFolder, folder);
    } catch (...) {
        // A root or folder that is not UTF-8, or no memory: what was set stands.
    }
    return listing;
}

// A file must pass the favourites filter, the tag filter and the word search. The tag has to equal
// a whole tag, while words may match any part of the relative path or of a tag; letter case is
// ignored for ASCII.
json searchLibrary(LibraryKind kind, std::string_view query, bool favoritesOnly, std::string_view tag,
                   std::size_t limit) {
    json result = {{"kind", libraryKindKey(kind)}, {"query", query}, {"results", json::array()}, {"truncated", false}};
    try {
        const fs::path kindFolder = libraryKindFolder(kind);
        if (kindFolder.empty() || !isDirectory(kindFolder)) return result;
        const std::vector<std::string> words = queryWords(query);
        const std::string wantedTag = lowerAscii(tag);
        const json document = metadataCopy();
        json& results = result["results"];

        std::error_code ec;
        fs::recursive_directory_iterator it(kindFolder, fs::directory_options::skip_permission_denied, ec);
        std::size_t seen = 0;
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Counts visited entries, not matches, so a huge folder ends the search even when
            // little was found; "truncated" tells the caller so.
            if (++seen > kSearchWalkLimit) {
                result["truncated"] = true;
                break;
            }
            std::string name;
            const bool named = utf8Name(it->path(), name);
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                // Hidden folders stay closed; so do names the library cannot show.
                if (!named || name.empty() || name.front() == '.') it.disable_recursion_pending();
                continue;
            }
            if (!named || !isRegularFile(it->path()) || !hasKindExtension(kind, it->path())) continue;
            // The walk's paths start with kindFolder itself, so comparing the text is enough
            // without resolving links.
            const std::string rel = relativeInside(kindFolder, it->path());
            if (rel.empty()) continue;
            const json item = itemMetaFromDoc(document, kind, rel);
            if (favoritesOnly && item["fav"] != true) continue;

            std::string tagText;
            bool tagMatches = wantedTag.empty();
            for (const auto& element : item["tags"]) {
                if (!element.is_string()) continue;
                const std::string lower = lowerAscii(element.get<std::string>());
                // The blank keeps neighbours apart. "Amps/Crunch.nam" tagged "Dark" becomes
                // "amps/crunch.nam dark", so "crunch dark" finds it, but no word can match across
                // the join, as words hold no blanks.
                tagText += ' ' + lower;
                if (lower == wantedTag) tagMatches = true;
            }
            if (!tagMatches) continue;
            const std::string searched = lowerAscii(rel) + tagText;
            if (!std::all_of(words.begin(), words.end(),
                             [&](const std::string& word) { return searched.find(word) != std::string::npos; }))
                continue;
            // Tested only with another match in hand: with limit 2, exactly two matches leave
            // "truncated" false and a third sets it. Limit 0 reports whether there is a match at
            // all.
            if (results.size() >= limit) {
                result["truncated"] = true;
                break;
            }
            results.push_back(libraryFileJson(kind, it->path(), rel, document));
        }
    } catch (...) {
        // No memory or an unconvertible root: the results so far stand.
    }
    return result;
}

// Keeps the stored order and the stored members, and sets "exists" afresh from the disk. Files
// that are gone stay in the list, marked false.
json recentLibraryFiles(std::size_t limit) {
    json out = json::array();
    try {
        const json document = metadataCopy();
        const auto recent = document.find("recent");
        if (recent == document.end() || !recent->is_array()) return out;
        for (const auto& entry : *recent) {
            // The limit counts returned entries; skipped non-objects use up none of it.
            if (out.size() >= limit) break;
            if (!entry.is_object()) continue;
            json copy = entry;
            bool exists = false;
            const auto path = entry.find("path");
            if (path != entry.end() && path->is_string() && !path->get<std::string>().empty()) {
                // Caught per entry, so one bad path does not cut off the entries after it.
                try {
                    exists = isRegularFile(pathFromUtf8(path->get<std::string>()));
                } catch (...) {
                    exists = false;  // not UTF-8: names no file
                }
            }
            copy["exists"] = exists;
            out.push_back(std::move(copy));
        }
    } catch (...) {
        // No memory: the entries so far stand.
    }
    return out;
}

}  // namespace OlvarenVesh
