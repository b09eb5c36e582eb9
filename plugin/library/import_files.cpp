/*
 * Puts one import entry into the library without overwriting what is there. writeImportedFile
 * picks the target, recognises an identical file and otherwise calls writeFileViaPart, which
 * stages the bytes in a temporary file and renames it into place. The target may change on the
 * way, so the relative path is worked out after the write.
 */
#include <atomic>
#include <system_error>

#include "platform/file_replace.h"
#include "plugin/core/atomic_file.h"
#include "plugin/library/download_import.h"
#include "plugin/library/file_ref.h"
#include "plugin/library/library_files.h"
#include "plugin/library/numbered_names.h"
#include "plugin/library/pack_paths.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

namespace {

// Called between staging and rename; null means no call. Relaxed order covers the pointer itself,
// not other data a hook reads.
std::atomic<ImportMoveHook> moveHook{nullptr};

}  // namespace

void setImportMoveHook(ImportMoveHook hook) { moveHook.store(hook, std::memory_order_relaxed); }

bool readFileBounded(const fs::path& file, std::string& out, std::uint64_t limit) {
    return readFileLimited(file, out, limit);
}

// target is in and out: on success it holds the name really used, which may differ from the one
// asked for.
bool writeFileViaPart(fs::path& target, std::string_view bytes, std::string_view suffix) {
    std::error_code ignored;
    fs::path part;
    try {
        if (target.has_parent_path()) fs::create_directories(target.parent_path(), ignored);
        vesh::platform::removeStaleTemporaries(target.parent_path());
        // A name of this process and write alone: two host processes importing
        // one name never write into the same staging file.
        part = vesh::platform::uniqueTemporaryPath(target, ".part");
        if (!writeWholeFile(part, bytes.data(), bytes.size())) {
            fs::remove(part, ignored);
            return false;
        }
        if (const ImportMoveHook hook = moveHook.load(std::memory_order_relaxed)) hook(target);
        const fs::path wanted = target;
        // A name can be taken between the caller's check and this rename. Only that case is
        // retried; another rename error ends the loop at once.
        for (int attempt = 0; attempt < 16; ++attempt) {
            bool existed = false;
            std::string message;
            if (vesh::platform::renameNoReplace(part, target, existed, message)) return true;
            if (!existed) break;
            // Derived from the first wish, not from the last try, so the suffix does not pile up
            // over attempts.
            target = uniqueImportPath(wanted, suffix);
            if (target.empty()) break;
        }
        fs::remove(part, ignored);
        target = wanted;
        return false;
    } catch (...) {
        if (!part.empty()) fs::remove(part, ignored);
        return false;
    }
}

bool writeImportedFile(RunningImport& run, std::string& rel, LibraryKind kind, const fs::path& folder,
                       const ImportEntry& entry, bool& alreadyThere) {
    rel.clear();
    alreadyThere = false;
    fs::path target = importTargetPath(folder, entry.parts, "");
    if (target.empty()) {
        addSkipped(run, entry.from, "its path would be too long");
        return false;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (!ec && fs::exists(status)) {
        std::string existing;
        // The limit is the entry's own size: for a 500-byte entry, a 501-byte file is refused
        // unread and a 499-byte one fails the comparison.
        if (fs::is_regular_file(status) && readFileBounded(target, existing, entry.bytes.size()) &&
            existing == entry.bytes) {
            alreadyThere = true;
            rel = libraryRelativePath(kind, target);
            return !rel.empty();
        }
        // Reached for different content and also for a folder or other non-regular file of that
        // name.
        target = uniqueImportPath(target, "");
        if (target.empty()) {
            addSkipped(run, entry.from, "no free file name");
            return false;
        }
    }
    if (!writeFileViaPart(target, entry.bytes)) {
        addSkipped(run, entry.from, "could not be written");
        return false;
    }
    rel = libraryRelativePath(kind, target);
    return !rel.empty();
}

}  // namespace OlvarenVesh
