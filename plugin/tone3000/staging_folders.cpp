/*
 * Creates and deletes the folders in which files wait before import. Each request for a folder
 * first purges old ones under the staging root, then tries counter-based names until it has
 * created one itself. The counter is shared by the whole process, and the process id in the name
 * keeps processes running at the same time apart.
 */
#include "plugin/tone3000/staging_folders.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>

#include "plugin/library/library_folders.h"

namespace OlvarenVesh::tone3000 {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> stagingCounter{0};

namespace {

constexpr std::int64_t kStagingMaxAgeSeconds = 24 * 60 * 60;
constexpr int kStagingTries = 100;

bool writtenLongAgo(const fs::directory_entry& entry, std::int64_t now) {
    std::error_code ec;
    const auto written = entry.last_write_time(ec);
    // A folder whose write time cannot be read counts as old, so the purge tries to delete it.
    if (ec) return true;
    const auto sys = std::chrono::file_clock::to_sys(written);
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    return now - seconds > kStagingMaxAgeSeconds;
}

void purgeOldFolders(const fs::path& incoming, std::int64_t now) {
    std::error_code ec;
    fs::directory_iterator it(incoming, ec);
    // Before the first staging folder exists there is no directory to list, which ends the purge
    // here without an error.
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        std::error_code typeError;
        // Only real folders: a link is not ours to follow and delete through.
        if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
        if (writtenLongAgo(*it, now)) removeFolderTree(it->path());
    }
}

}  // namespace

fs::path stagingRoot() {
    const fs::path captures = libraryKindFolder(kLibraryCaptures);
    if (captures.empty()) return {};
    return captures / "Tone3000" / ".incoming";
}

fs::path stagingFolder(std::string_view kind, const QueueClock& clock) {
    const fs::path incoming = stagingRoot();
    if (incoming.empty()) return {};
    purgeOldFolders(incoming, clock.nowSeconds());
    const std::string prefix = std::string(kind) + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kStagingTries; ++attempt) {
        const std::uint64_t n = stagingCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        const fs::path candidate = incoming / (prefix + std::to_string(n));
        std::error_code ec;
        if (fs::exists(candidate, ec)) continue;
        // create_directories also makes missing parents. It returns false without an error when
        // the folder already exists, so testing its result hands out only a folder that this call
        // made.
        if (fs::create_directories(candidate, ec) && !ec) return candidate;
    }
    return {};
}

void removeFolderTree(const fs::path& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace OlvarenVesh::tone3000
