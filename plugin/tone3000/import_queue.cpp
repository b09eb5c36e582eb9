/*
 * Takes in files, either sent in base64 chunks or already staged by a caller, and imports them one
 * after another on a worker thread. An upload goes through dropBegin(), dropChunk() and dropEnd(),
 * which passes the finished file to enqueue(). That starts a worker if none is running, and
 * workerMain() empties the pending list, logs each result and ends. Callers poll statusJson() with
 * the last sequence number they saw. One mutex guards the uploads, pending list, log, downloads
 * and counters; it is not held while a file is imported.
 */
#include "plugin/tone3000/import_queue.h"

#include <exception>
#include <fstream>
#include <system_error>
#include <utility>

#include "plugin/core/data_folders.h"
#include "plugin/library/download_names.h"
#include "plugin/library/library_paths.h"
#include "plugin/tone3000/base64_decode.h"
#include "plugin/tone3000/staging_folders.h"

namespace OlvarenVesh::tone3000 {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uint64_t kMaxUploadBytes = 268435456;
constexpr std::uint64_t kMaxZipUploadBytes = 1073741824;
// Counted from the last accepted chunk. The test is strictly greater, so an upload idle for
// exactly 300 seconds stays.
constexpr std::int64_t kUploadIdleSeconds = 300;
constexpr std::size_t kMaxOpenUploads = 16;
constexpr std::size_t kLogEntries = 40;
constexpr std::size_t kStatusResults = 30;

// Whether the text holds more base64 characters than `remaining` bytes need.
// The blanks and line breaks the decoder skips do not count, so a wrapped or
// padded chunk passes; the scan stops at the first character too many.
bool carriesMoreThan(std::string_view text, std::uint64_t remaining) {
    // Base64 writes each started group of 3 bytes as 4 characters: 10 missing bytes allow (3 + 1)
    // * 4 = 16. With nothing missing the limit is 0, and the first character that counts is too
    // many.
    const std::uint64_t encoded = (remaining / 3 + (remaining % 3 ? 1 : 0)) * 4;
    std::uint64_t counted = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (++counted > encoded) return true;
    }
    return false;
}

// The entry's own error becomes the reason, as in "amp.nam: not imported -- the import failed";
// without an error string the reason stays blank.
void markNotImported(json& entry, const std::string& name) {
    const std::string error = entry.contains("error") && entry["error"].is_string() ? entry["error"].get<std::string>()
                                                                                     : std::string();
    entry["summary"] = name + ": not imported -- " + error;
}

}  // namespace

// Handed to the importer with each file, so files that did not come through dropBegin() get limits
// too. The first two repeat kMaxUploadBytes and kMaxZipUploadBytes (256 MiB and 1 GiB) and must
// change with them, or an accepted upload could later exceed the importer's limit.
ImportLimits queueImportLimits() {
    ImportLimits limits;
    limits.maxFileBytes = 268435456;
    limits.maxZipBytes = 1073741824;
    limits.maxUnpackedBytes = 1073741824;
    limits.maxZipEntries = 2000;
    limits.maxTextBytes = 1048576;
    return limits;
}

ImportQueue::ImportQueue(ImportQueueParts parts) : parts_(std::move(parts)) {}

ImportQueue& ImportQueue::instance() {
    // Deliberately not deleted, so a worker still running at process exit does not lose the queue
    // to static destruction.
    static ImportQueue* const queue = new ImportQueue();
    return *queue;
}

json errorReply(const std::string& message) { return json{{"ok", false}, {"error", message}}; }

bool isZipName(std::string_view name) {
    // The length test comes first because size() - 4 would wrap around on a shorter name. Case
    // does not matter: "Pack.ZIP" counts as a zip.
    return name.size() >= 4 && lowerAscii(name.substr(name.size() - 4)) == ".zip";
}

// The caller holds the mutex. There is no timer for this: stale uploads are cleared when the next
// one begins.
void ImportQueue::purgeIdleUploads(std::int64_t now) {
    for (auto it = uploads.begin(); it != uploads.end();) {
        // Taken before the drop, which erases the element and makes its iterator useless; other
        // iterators of a map stay good.
        auto next = std::next(it);
        if (now - it->second.lastActivity > kUploadIdleSeconds) dropUpload(it);
        it = next;
    }
}

// The caller holds the mutex. Afterwards the iterator, and any reference to the upload, must not
// be used.
void ImportQueue::dropUpload(std::map<std::uint64_t, Upload>::iterator it) {
    removeFolderTree(it->second.folder);
    uploads.erase(it);
}

// Announces an upload: checks name and size, creates an empty staged file and returns the id that
// the chunks must carry. The announced size is binding, as dropChunk() refuses more and dropEnd()
// refuses less.
json ImportQueue::dropBegin(const std::string& rawName, std::uint64_t size) {
    try {
        const std::string name = sanitizeFileName(rawName, "dropped file");
        if (!isImportableFileName(name)) return errorReply("only .nam, .wav and .zip files can be imported");
        if (size == 0) return errorReply("the file is empty");
        // A file of exactly the limit still passes.
        if (size > (isZipName(name) ? kMaxZipUploadBytes : kMaxUploadBytes)) return errorReply("the file is too large");

        std::lock_guard<std::mutex> lock(mutex);
        const std::int64_t now = parts_.clock->nowSeconds();
        purgeIdleUploads(now);
        // Tested after the purge, so abandoned uploads do not use up places; with 16 still open,
        // the next one is refused.
        if (uploads.size() >= kMaxOpenUploads) return errorReply("too many files at once");
        const fs::path folder = stagingFolder("drop", *parts_.clock);
        if (folder.empty()) return errorReply("no library folder (Documents not found)");

        const std::size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : lowerAscii(name.substr(dot));
        // Just the extension of the given name reaches the disk: "My Amp.NAM" is staged as
        // "upload.nam". The full name is kept in the record for the import.
        const fs::path file = folder / pathFromUtf8("upload" + extension);
        {
            // Creating the file here shows early whether the folder can be written, and
            // dropChunk() then has only to append.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            if (!out) {
                removeFolderTree(folder);
                return errorReply("the file could not be staged");
            }
        }
        const std::uint64_t id = nextUploadId++;
        uploads[id] = Upload{folder, file, name, size, 0, now};
        return json{{"ok", true}, {"id", id}};
    } catch (const std::exception&) {
        return errorReply("the file could not be staged");
    }
}

// Appends one chunk. Scanning and decoding run without the lock, so a large chunk does not hold up
// other calls, and the upload is looked up again afterwards. Excess, damaged or unwritable data
// drops the whole upload, so the sender has to begin again.
json ImportQueue::dropChunk(std::uint64_t id, std::string_view base64) {
    try {
        // A text that cannot fit the bytes still missing is refused before it
        // is decoded, so one call cannot make us allocate far beyond the file.
        bool known = false;
        std::uint64_t remaining = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = uploads.find(id);
            if (it != uploads.end()) {
                known = true;
                // Cannot wrap: a chunk that would take received past size is refused before it is
                // counted.
                remaining = it->second.size - it->second.received;
            }
        }
        // Scanned outside the lock; the count is checked again after decoding.
        if (known && carriesMoreThan(base64, remaining)) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = uploads.find(id);
            if (it != uploads.end()) dropUpload(it);
            return errorReply("more data than announced");
        }
        std::string bytes;
        // Without an upload the text is only checked, so that a damaged text
        // still answers "damaged data".
        if (!decodeBase64(base64, known ? &bytes : nullptr)) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = uploads.find(id);
            if (it != uploads.end()) dropUpload(it);
            return errorReply("damaged data");
        }

        std::lock_guard<std::mutex> lock(mutex);
        // Looked up afresh, because the upload may have been ended, aborted or purged while the
        // lock was free.
        const auto it = uploads.find(id);
        if (it == uploads.end()) return errorReply("unknown upload");
        Upload& upload = it->second;
        // The scan alone is not enough. With 10 bytes missing it lets 16 characters pass, which
        // decode to 12 bytes if unpadded, and another chunk may have been added in the meantime.
        if (upload.received + bytes.size() > upload.size) {
            dropUpload(it);
            return errorReply("more data than announced");
        }
        std::ofstream out(upload.file, std::ios::binary | std::ios::app);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the test, so that an error in writing buffered bytes, such as a full
        // disk, shows now and the chunk is not counted as received.
        out.flush();
        if (!out) {
            // Closed first, so the staging folder is not removed while its file is still open
            // here.
            out.close();
            dropUpload(it);
            return errorReply("the file could not be written");
        }
        upload.received += bytes.size();
        upload.lastActivity = parts_.clock->nowSeconds();
        return json{{"ok", true}, {"received", upload.received}};
    } catch (const std::exception&) {
        return errorReply("the file could not be written");
    }
}

json ImportQueue::dropEnd(std::uint64_t id) {
    try {
        Upload upload;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = uploads.find(id);
            if (it == uploads.end()) return errorReply("unknown upload");
            // Moved out and erased under one lock, so neither a purge nor an abort can delete the
            // folder from here on. It also leaves the lock free for enqueue(), which takes the
            // same mutex.
            upload = std::move(it->second);
            uploads.erase(it);
        }
        if (upload.received != upload.size) {
            removeFolderTree(upload.folder);
            return errorReply("the file did not arrive completely");
        }
        // From here the folder belongs to enqueue(), which removes it on refusal; otherwise the
        // worker removes it after the import.
        const bool queued = enqueue(upload.file, DownloadSource{"drop", "", "", upload.name}, upload.folder);
        return json{{"ok", queued}, {"queued", queued ? 1 : 0}};
    } catch (const std::exception&) {
        return errorReply("the file could not be staged");
    }
}

void ImportQueue::dropAbort(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = uploads.find(id);
    // An unknown id is ignored, so aborting an upload that has already ended is harmless.
    if (it != uploads.end()) dropUpload(it);
}

bool ImportQueue::enqueue(const fs::path& file, const DownloadSource& source, const fs::path& folder) {
    // Held until the worker has started and workerRunning is set. The new thread needs this mutex
    // for its first look at the list, so it cannot finish and clear the flag before the flag is
    // set.
    std::lock_guard<std::mutex> lock(mutex);
    bool queued = false;
    try {
        pending.push_back(PendingImport{file, folder, source});
        queued = true;
        ++importing;
        // A running worker will reach the new entry, since it clears the flag only under this lock
        // and with the list empty.
        if (workerRunning) return true;
        std::string message;
        if (startWorker(message)) {
            workerRunning = true;
            return true;
        }
    } catch (const std::exception&) {
        // Only memory can run out here; the file is then refused like one
        // whose worker could not start.
    }
    // No worker will come for it, so nothing may stay queued.
    if (queued) {
        // The last entry is still the one added above, because the lock has been held since.
        pending.pop_back();
        --importing;
    }
    try {
        const std::string text = source.downloadName + ": not imported -- the import could not start";
        appendLog(json{{"type", "note"}, {"text", text}, {"error", true}, {"ok", false}, {"summary", text}});
    } catch (const std::exception&) {
    }
    // Removed on refusal as well, so a caller must not use the folder after this call, whatever it
    // returns.
    removeFolderTree(folder);
    return false;
}

bool ImportQueue::startWorker(std::string& message) {
    static const int anchor = 0;  // any address inside this module
    // The module reference is taken before the thread exists, so the code cannot be unloaded under
    // it. Once started, the thread returns it in importThreadProc(); if the start fails or throws,
    // it is returned here.
    if (!parts_.threads->take(&anchor, message)) return false;
    try {
        if (parts_.threads->start([this] { importThreadProc(this); }, message)) return true;
    } catch (const std::exception& e) {
        message = e.what();
    }
    parts_.threads->release();
    return false;
}

void importThreadProc(ImportQueue* queue) {
    // Read first: once the reference is back the queue may be gone.
    vesh::platform::ModuleThreads* const threads = queue->parts_.threads;
    queue->workerMain();
    // The module is pinned from the first take on, so code that runs after
    // this release is never unmapped under the thread.
    threads->release();
}

void ImportQueue::workerMain() {
    for (;;) {
        PendingImport next;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (pending.empty()) {
                // The empty test and the flag change share one lock, so enqueue() either adds its
                // file in time for this worker or sees that a new one is needed.
                workerRunning = false;
                return;
            }
            next = std::move(pending.front());
            pending.pop_front();
        }

        const std::string& name = next.source.downloadName;
        json entry;
        try {
            // Runs without the lock, so uploads and status calls go on during a long import. A
            // reply that is not an object becomes an empty one, which then gets a summary saying
            // the file was not imported.
            entry = parts_.importer(next.file, next.source, queueImportLimits());
            if (!entry.is_object()) entry = json::object();
            if (!entry.contains("summary")) markNotImported(entry, name);
        } catch (const std::exception& e) {
            entry = json{{"ok", false}, {"name", name}, {"error", std::string("the import failed: ") + e.what()}};
            markNotImported(entry, name);
        } catch (...) {
            // Any other exception must stop here too; leaving the loop that way would skip the
            // release in importThreadProc().
            entry = json{{"ok", false}, {"name", name}, {"error", "the import failed"}};
            markNotImported(entry, name);
        }
        // Reached after success and failure alike, and before the result is logged.
        removeFolderTree(next.folder);
        entry["type"] = "import";

        {
            std::lock_guard<std::mutex> lock(mutex);
            appendLog(std::move(entry));
            // Lowered under the same lock that logs the result, so a status call sees the file
            // either as importing or as finished.
            --importing;
        }
        // Called without the lock, so the hook may call the queue itself.
        if (parts_.afterEachResult) parts_.afterEachResult();
    }
}

// The caller holds the mutex. Numbers rise by one per entry and go on when old entries fall out,
// so with 41 logged the log holds 2 to 41.
void ImportQueue::appendLog(json entry) {
    ++resultSeq;
    entry["seq"] = resultSeq;
    entry["at"] = utcTimestamp(*parts_.clock);
    log.push_back(std::move(entry));
    while (log.size() > kLogEntries) log.pop_front();
}

void ImportQueue::addResult(const std::string& text, bool isError) {
    std::lock_guard<std::mutex> lock(mutex);
    // If memory runs out, the note is lost rather than the exception reaching the caller.
    try {
        appendLog(json{{"type", "note"}, {"text", text}, {"error", isError}, {"ok", !isError}, {"summary", text}});
    } catch (const std::exception&) {
    }
}

std::uint64_t ImportQueue::nextId() {
    std::lock_guard<std::mutex> lock(mutex);
    return nextDownloadId++;
}

void ImportQueue::downloadProgress(std::uint64_t id, const json& record) {
    std::lock_guard<std::mutex> lock(mutex);
    try {
        json copy = record;
        // The id is written into a copy, and the whole record replaces the previous one; an id not
        // seen before gets a new entry.
        copy["id"] = id;
        downloads[id] = std::move(copy);
    } catch (const std::exception&) {
    }
}

void ImportQueue::removeDownload(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    downloads.erase(id);
}

std::uint64_t ImportQueue::resultCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return resultSeq;
}

// Returns the entries newer than afterSeq, oldest first, with the current counters. The caller
// passes the returned "seq" back next time.
json ImportQueue::statusJson(std::uint64_t afterSeq) {
    std::lock_guard<std::mutex> lock(mutex);
    try {
        std::size_t first = log.size();
        while (first > 0 && log[first - 1]["seq"].get<std::uint64_t>() > afterSeq) --first;
        // When too many are new, the newest 30 win: with entries 1 to 40 logged and afterSeq 5, 35
        // are new and 11 to 40 are returned.
        if (log.size() - first > kStatusResults) first = log.size() - kStatusResults;
        json results = json::array();
        for (std::size_t i = first; i < log.size(); ++i) results.push_back(log[i]);
        json list = json::array();
        for (const auto& [id, record] : downloads) list.push_back(record);
        return json{{"seq", resultSeq},
                    {"results", std::move(results)},
                    {"importing", importing},
                    {"downloads", std::move(list)},
                    {"uploads", static_cast<std::uint64_t>(uploads.size())}};
    } catch (const std::exception&) {
        return json{{"seq", resultSeq}, {"results", json::array()}, {"importing", importing},
                    {"downloads", json::array()}, {"uploads", 0}};
    }
}

}  // namespace OlvarenVesh::tone3000
