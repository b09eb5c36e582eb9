#include "platform/known_folders.h"

#include <fstream>
#include <optional>
#include <string_view>

#include "platform/environment.h"

namespace vesh::platform {

namespace {

// One user-dirs.dirs value: a double-quoted shell word holding either
// "$HOME/..." or an absolute path. Anything else is not a form that
// xdg-user-dirs writes, so it is ignored rather than guessed at.
std::optional<std::filesystem::path> parseUserDirValue(std::string_view raw,
                                                       const std::string& home) {
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
        raw.remove_suffix(1);
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
    raw = raw.substr(1, raw.size() - 2);

    std::string value;
    bool homeRelative = false;
    if (raw.substr(0, 5) == "$HOME" && (raw.size() == 5 || raw[5] == '/')) {
        homeRelative = true;
        raw.remove_prefix(5);
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
    }
    if (homeRelative) {
        std::string base = home;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (base == "/" && !value.empty()) base.clear();
        return std::filesystem::path(base + value);
    }
    if (value.empty() || value.front() != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> fromUserDirs(std::string_view key, const std::string& home) {
    std::filesystem::path configHome(readEnvironment("XDG_CONFIG_HOME"));
    if (configHome.empty() || configHome.is_relative())
        configHome = std::filesystem::path(home) / ".config";

    std::ifstream in(configHome / "user-dirs.dirs", std::ios::binary);
    if (!in) return std::nullopt;

    std::optional<std::filesystem::path> found;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view view(line);
        while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
        if (view.substr(0, key.size()) != key) continue;
        // The file is a shell fragment: a later assignment overrides an earlier one.
        if (auto value = parseUserDirValue(view.substr(key.size()), home)) found = value;
    }
    return found;
}

// A user-dirs.dirs entry, else the folder of that name in the home folder.
std::filesystem::path userDir(std::string_view key, const char* fallback, const char* missing,
                              std::string& message) {
    const std::string home = readEnvironment("HOME");
    if (home.empty()) {
        message = missing;
        return {};
    }
    if (auto found = fromUserDirs(key, home)) return *found;
    return std::filesystem::path(home) / fallback;
}

}  // namespace

std::filesystem::path documentsFolder(std::string& message) {
    return userDir("XDG_DOCUMENTS_DIR=", "Documents", "no Documents folder", message);
}

std::filesystem::path downloadsFolder(std::string& message) {
    return userDir("XDG_DOWNLOAD_DIR=", "Downloads", "no Downloads folder", message);
}

std::filesystem::path localDataFolder(std::string& message) {
    // The base directory rules count a relative value as unset.
    const std::filesystem::path dataHome(readEnvironment("XDG_DATA_HOME"));
    if (!dataHome.empty() && dataHome.is_absolute()) return dataHome;
    const std::string home = readEnvironment("HOME");
    if (home.empty()) {
        message = "no local data folder";
        return {};
    }
    return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace vesh::platform
