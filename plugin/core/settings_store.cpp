#include "plugin/core/settings_store.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/environment.h"
#include "platform/file_replace.h"
#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace {

std::mutex settingsMutex;

// The lock is not re-entrant; an updater that calls back into the store is
// turned away instead of waiting on itself.
thread_local bool insideUpdater = false;

struct UpdaterScope {
    UpdaterScope() { insideUpdater = true; }
    ~UpdaterScope() { insideUpdater = false; }
    UpdaterScope(const UpdaterScope&) = delete;
    UpdaterScope& operator=(const UpdaterScope&) = delete;
};

std::string writtenForm(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
    return !out.fail();
}

bool storeDocument(const std::filesystem::path& file, const nlohmann::json& document) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);

    const auto temp = vesh::platform::uniqueTemporaryPath(file);
    // A failed write leaves a name nobody will reuse, so it is removed here.
    if (!writeFile(temp, writtenForm(document))) {
        std::filesystem::remove(temp, ignored);
        return false;
    }
    std::string message;
    if (!vesh::platform::replaceFile(temp, file, message)) {
        std::filesystem::remove(temp, ignored);
        return false;
    }
    return true;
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
        auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false,
                                              /*ignore_comments=*/false);
        if (!document.is_object()) return nlohmann::json::object();
        return document;
    } catch (...) {
        return nlohmann::json::object();
    }
}

nlohmann::json readSettings() {
    try {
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

        std::lock_guard<std::mutex> lock(settingsMutex);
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
