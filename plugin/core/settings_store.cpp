/*
 * Keeps one JSON settings document on disk, always handled as a whole. A change takes the
 * in-process mutex, then the lock file, loads the current document, lets the caller edit it in
 * memory and swaps in the new text. A read takes only the mutex and relies on that swap to see
 * either the old or the new file. Failures end as an empty object or false, so callers need no
 * error path of their own.
 */
#include "plugin/core/settings_store.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/environment.h"
#include "plugin/core/atomic_file.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/file_lock.h"
#include "plugin/core/json_file.h"
#include "plugin/core/json_limits.h"

namespace OlvarenVesh {

namespace {

std::mutex settingsMutex;

// The lock is not re-entrant; an updater that calls back into the store is
// turned away instead of waiting on itself.
thread_local bool insideUpdater = false;

// The destructor clears the flag even when the updater throws; otherwise this thread would be
// turned away by the store from then on.
struct UpdaterScope {
    UpdaterScope() { insideUpdater = true; }
    ~UpdaterScope() { insideUpdater = false; }
    UpdaterScope(const UpdaterScope&) = delete;
    UpdaterScope& operator=(const UpdaterScope&) = delete;
};

bool storeDocument(const std::filesystem::path& file, const nlohmann::json& document) {
    const std::string text = jsonFileText(document);
    return writeFileAtomically(file, text.data(), text.size());
}

}  // namespace

std::filesystem::path settingsFilePath() {
    if (auto fromEnv = vesh::platform::readEnvironmentUnlimited("VESH_SETTINGS_FILE");
        !fromEnv.empty())
        return std::filesystem::path(fromEnv);
    auto documents = documentsDir();
    return documents.empty() ? documents : documents / "OlvarenVesh" / "settings.json";
}

nlohmann::json loadSettingsFile(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return nlohmann::json::object();
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto document = parseJsonLimited(text);
        // Valid JSON such as an array or a number also counts as empty, so callers can look up
        // sections by key without checking the type.
        if (!document.is_object()) return nlohmann::json::object();
        return document;
    } catch (...) {
        return nlohmann::json::object();
    }
}

nlohmann::json readSettings() {
    try {
        // Tested before locking: inside an updater this thread already holds settingsMutex, and
        // locking a std::mutex twice from one thread is undefined.
        if (insideUpdater) return nlohmann::json::object();
        const auto file = settingsFilePath();
        if (file.empty()) return nlohmann::json::object();
        std::lock_guard<std::mutex> lock(settingsMutex);
        return loadSettingsFile(file);
    } catch (...) {
        return nlohmann::json::object();
    }
}

bool updateSettings(const std::function<bool(nlohmann::json&)>& updater) {
    try {
        if (insideUpdater || !updater) return false;
        const auto file = settingsFilePath();
        if (file.empty()) return false;

        // Taken before the file lock, so threads of this process queue here and only one at a time
        // goes for the lock file.
        std::lock_guard<std::mutex> lock(settingsMutex);
        // Other host processes (a second DAW, a plug-in scanner) change the
        // file too; without this their changes in between would be lost.
        const FileLock acrossProcesses(file);
        if (!acrossProcesses.held()) return false;
        // Loaded only once both locks are held, so the updater edits the newest contents.
        auto document = loadSettingsFile(file);
        bool changed;
        {
            UpdaterScope scope;
            changed = updater(document);
        }
        if (!changed) return true;
        return storeDocument(file, document);
    } catch (...) {
        return false;
    }
}

}  // namespace OlvarenVesh
