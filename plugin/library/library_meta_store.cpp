/*
 * Loads and stores the library document and runs each edit as one locked read, change and write.
 * updateLibraryMeta takes the process mutex, then the file lock, and lets the state found by
 * loadMeta decide: a missing file starts an empty document, an unreadable one ends the
 * transaction, and a damaged one is renamed aside once the edit asks for a write. readLibraryMeta
 * and writeLibraryMeta take no lock themselves, so code that already holds the mutex can call
 * them.
 */
#include "plugin/library/library_meta_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "plugin/core/file_lock.h"
#include "plugin/core/json_file.h"
#include "plugin/core/json_limits.h"
#include "plugin/library/library_files.h"
#include "plugin/library/library_folders.h"
#include "plugin/library/utc_time.h"

namespace OlvarenVesh {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMetaLimit = 67108864;  // 64 MiB

// damaged means the text was read but did not parse to a JSON object; unreadable means that the
// status query or the limited read failed.
enum class MetaFile { missing, readable, unreadable, damaged };

void repairShape(nlohmann::json& document) {
    if (!document.contains("items") || !document["items"].is_object()) document["items"] = nlohmann::json::object();
    if (!document.contains("recent") || !document["recent"].is_array()) document["recent"] = nlohmann::json::array();
}

// Tells a missing file (an empty library) from one that exists but cannot be
// used, so a transaction never writes over metadata it could not read.
MetaFile loadMeta(const fs::path& file, nlohmann::json& document) {
    document = nlohmann::json::object();
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // Tested before ec, because status may set ec for a missing file as well.
    if (status.type() == fs::file_type::not_found) return MetaFile::missing;
    std::string text;
    if (ec || !readFileLimited(file, text, kMetaLimit)) return MetaFile::unreadable;
    auto parsed = parseJsonLimited(text);
    if (!parsed.is_object()) return MetaFile::damaged;
    document = std::move(parsed);
    repairShape(document);
    return MetaFile::readable;
}

bool moveAside(const fs::path& file) {
    const fs::path base = file.string() + ".damaged-" + utcTimestamp();
    fs::path target = base;
    std::error_code ec;
    // Tries the plain name, then "-2" up to "-9999". symlink_status does not follow links, so a
    // dangling link counts as a taken name.
    for (int n = 2; fs::symlink_status(target, ec).type() != fs::file_type::not_found; ++n) {
        if (n > 9999) return false;
        target = base.string() + "-" + std::to_string(n);
    }
    fs::rename(file, target, ec);
    return !ec;
}

}  // namespace

std::mutex& libraryMutex() {
    static std::mutex mutex;
    return mutex;
}

nlohmann::json readLibraryMeta() {
    try {
        const fs::path file = libraryMetaPath();
        nlohmann::json document = nlohmann::json::object();
        if (file.empty() || loadMeta(file, document) != MetaFile::readable) return nlohmann::json::object();
        return document;
    } catch (...) {
        return nlohmann::json::object();
    }
}

bool writeLibraryMeta(nlohmann::json& document) {
    try {
        const fs::path file = libraryMetaPath();
        if (file.empty() || !document.is_object()) return false;
        document["schema"] = "vesh.library-meta/1";
        const std::string text = jsonFileText(document);
        return writeFileAtomically(file, text.data(), text.size());
    } catch (...) {
        return false;
    }
}

bool updateLibraryMeta(const std::function<bool(nlohmann::json&)>& edit) {
    try {
        if (!edit) return false;
        std::lock_guard<std::mutex> lock(libraryMutex());
        const fs::path file = libraryMetaPath();
        // Every host process of the machine edits the same file.
        std::optional<FileLock> acrossProcesses;
        // Declared after the mutex guard, the file lock is released before the mutex on every way
        // out.
        if (!file.empty() && !acrossProcesses.emplace(file).held()) return false;
        nlohmann::json document = nlohmann::json::object();
        const MetaFile state = file.empty() ? MetaFile::missing : loadMeta(file, document);
        if (state == MetaFile::unreadable) return false;
        repairShape(document);
        // An edit that changes nothing ends here, so a damaged file keeps its name until something
        // has to be stored.
        if (!edit(document)) return true;
        if (file.empty()) return false;
        // The rename must succeed first; otherwise the write would replace the damaged file and
        // its content would be lost.
        if (state == MetaFile::damaged && !moveAside(file)) return false;
        return writeLibraryMeta(document);
    } catch (...) {
        return false;
    }
}

}  // namespace OlvarenVesh
