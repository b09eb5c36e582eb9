/*
 * Edits and reads favourites, tags and the recent list, which share one JSON document. The
 * functions that take a document change it in memory and tell by their result whether it needs
 * writing; noteRecentFile and the setters wrap them in updateLibraryMeta, which locks, loads and
 * stores. The readers lock the library mutex themselves. That mutex is not recursive, so neither
 * readers nor setters may be called from inside an edit. Writers and readers both find an item
 * through libraryItemKey, from the kind and the rel.
 */
#include "plugin/library/library_meta.h"

#include <chrono>
#include <map>
#include <set>

namespace OlvarenVesh {

namespace {

using nlohmann::json;

// Readers of stored metadata never raise type errors: another type is absent.
std::string textOf(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagOf(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool isTextMember(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// Finds or creates the item: operator[] inserts missing members, so the document may gain an empty
// item even when the caller then reports no change. "items" must already be an object, as a string
// key on an array throws; updateLibraryMeta sees to that before it runs an edit.
json& itemOf(json& document, LibraryKind kind, std::string_view rel) {
    json& item = document["items"][libraryItemKey(kind, rel)];
    if (!item.is_object()) item = json::object();
    return item;
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "  lead " has its first kept byte at 2 and its last at 5, so 4 bytes are copied; text of blanks
// only gives an empty string.
std::string trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The lock ends with the return, so the caller can go through its copy without holding up writers.
json copyOfDocument() {
    std::lock_guard<std::mutex> lock(libraryMutex());
    return readLibraryMeta();
}

bool usableRel(std::string_view rel) { return !rel.empty() && isSafeRelativePath(rel); }

}  // namespace

bool addRecentEntry(json& document, LibraryKind kind, const FileRef& ref) {
    const std::string key = libraryKindKey(kind);
    // The list is built anew with the fresh entry in front, and the old entries follow in their
    // stored order.
    json recent = json::array();
    recent.push_back({{"kind", key}, {"rel", ref.rel}, {"path", ref.path}, {"name", ref.name}, {"at", nowSeconds()}});
    const auto old = document.find("recent");
    if (old != document.end() && old->is_array()) {
        for (auto& entry : *old) {
            if (!entry.is_object() || !isTextMember(entry, "kind") || !isTextMember(entry, "path")) continue;
            // Both kind and path must match, so the same path recorded under the other kind keeps
            // its own entry.
            if (textOf(entry, "kind") == key && textOf(entry, "path") == ref.path) continue;
            // With 30 stored entries and a new path, the first 29 old ones fit behind the new one
            // and the oldest falls off.
            if (recent.size() < kRecentLimit) recent.push_back(std::move(entry));
        }
    }
    // Needed even when nothing was dropped: the entries were moved out of the old array, which now
    // holds nulls.
    document["recent"] = std::move(recent);
    return true;
}

bool setFavoriteEntry(json& document, LibraryKind kind, std::string_view rel, bool favorite) {
    json& item = itemOf(document, kind, rel);
    // An absent flag reads as false, so clearing the favourite of an unknown file returns false
    // and the empty item made by itemOf is not written.
    if (flagOf(item, "fav") == favorite) return false;
    item["fav"] = favorite;
    return true;
}

bool setTagsEntry(json& document, LibraryKind kind, std::string_view rel, const json& tags) {
    itemOf(document, kind, rel)["tags"] = tags.is_array() ? tags : json::array();
    return true;
}

bool mergeImportedMeta(json& document, const std::vector<ImportedMeta>& records) {
    bool changed = false;
    for (const auto& record : records) {
        // Files without a manifest row carry a null meta; they are passed over before itemOf could
        // add an empty item for them.
        if (!record.meta.is_object() || record.rel.empty()) continue;
        json& item = itemOf(document, record.kind, record.rel);
        if (flagOf(record.meta, "favorite") && !flagOf(item, "fav")) {
            item["fav"] = true;
            changed = true;
        }
        const auto tags = record.meta.find("tags");
        if (tags == record.meta.end() || !tags->is_array() || tags->empty()) continue;
        // Starting from the stored tags keeps their order and spelling: stored "Lead" with
        // imported "lead" and "Clean" gives "Lead", "Clean".
        json merged = item.contains("tags") && item["tags"].is_array() ? item["tags"] : json::array();
        std::set<std::string> seen;
        for (const auto& tag : merged)
            if (tag.is_string()) seen.insert(lowerAscii(tag.get<std::string>()));
        const std::size_t before = merged.size();
        for (const auto& tag : *tags) {
            if (!tag.is_string()) continue;
            if (seen.insert(lowerAscii(tag.get<std::string>())).second) merged.push_back(tag);
        }
        // Tags are only appended, so an equal size means none was new. A missing or wrongly typed
        // "tags" member is still replaced by an array.
        if (merged.size() != before || !item.contains("tags") || !item["tags"].is_array()) {
            item["tags"] = std::move(merged);
            changed = true;
        }
    }
    return changed;
}

void noteRecentFile(LibraryKind kind, const FileRef& ref) {
    if (ref.path.empty()) return;
    updateLibraryMeta([&](json& document) { return addRecentEntry(document, kind, ref); });
}

bool setLibraryFavorite(LibraryKind kind, std::string_view rel, bool favorite) {
    if (!usableRel(rel)) return false;
    return updateLibraryMeta([&](json& document) { return setFavoriteEntry(document, kind, rel, favorite); });
}

bool setLibraryTags(LibraryKind kind, std::string_view rel, const std::vector<std::string>& tags) {
    if (!usableRel(rel)) return false;
    json prepared = json::array();
    std::set<std::string> seen;
    for (const auto& tag : tags) {
        // Counts the tags kept so far, so dropped ones do not use up the limit.
        if (prepared.size() >= kTagLimit) break;
        std::string trimmed = trimSpacesAndTabs(tag);
        // The limit is in bytes after trimming: 21 letters of two UTF-8 bytes each make 42 and are
        // dropped.
        if (trimmed.empty() || trimmed.size() > kTagBytesLimit) continue;
        if (!seen.insert(lowerAscii(trimmed)).second) continue;
        prepared.push_back(std::move(trimmed));
    }
    return updateLibraryMeta([&](json& document) { return setTagsEntry(document, kind, rel, prepared); });
}

// Takes the document as an argument so that a caller with many files, such as the export, can look
// them all up in one copy without locking again.
json itemMetaFromDoc(const json& document, LibraryKind kind, std::string_view rel) {
    json out = {{"fav", false}, {"tags", json::array()}};
    if (!document.is_object()) return out;
    const auto items = document.find("items");
    if (items == document.end() || !items->is_object()) return out;
    const auto item = items->find(libraryItemKey(kind, rel));
    if (item == items->end() || !item->is_object()) return out;
    out["fav"] = flagOf(*item, "fav");
    if (const auto tags = item->find("tags"); tags != item->end() && tags->is_array()) out["tags"] = *tags;
    return out;
}

json libraryItemMeta(LibraryKind kind, std::string_view rel) {
    try {
        std::lock_guard<std::mutex> lock(libraryMutex());
        return itemMetaFromDoc(readLibraryMeta(), kind, rel);
    } catch (...) {
        return {{"fav", false}, {"tags", json::array()}};
    }
}

json libraryTags() {
    json out = json::array();
    try {
        const json document = copyOfDocument();
        const auto items = document.find("items");
        if (items == document.end() || !items->is_object()) return out;
        // The map does both jobs: emplace ignores a key it already has, so the first spelling
        // stays, and iteration yields the lower-cased keys in sorted order.
        std::map<std::string, std::string> byLower;
        for (const auto& [key, item] : items->items()) {
            if (!item.is_object()) continue;
            const auto tags = item.find("tags");
            if (tags == item.end() || !tags->is_array()) continue;
            for (const auto& tag : *tags)
                if (tag.is_string()) byLower.emplace(lowerAscii(tag.get<std::string>()), tag.get<std::string>());
        }
        for (auto& [lower, tag] : byLower) out.push_back(tag);
    } catch (...) {
        // A list cut short by an exception is discarded, not returned in part.
        out = json::array();
    }
    return out;
}

}  // namespace OlvarenVesh
