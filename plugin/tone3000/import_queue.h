#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/module_ref.h"
#include "plugin/library/download_import.h"
#include "plugin/library/download_source.h"
#include "plugin/tone3000/queue_clock.h"

namespace OlvarenVesh::tone3000 {

// One queued file. An empty `folder` means the file is imported where it
// lies and nothing may be deleted (a file chosen in the import dialog).
struct PendingImport {
    std::filesystem::path file;
    std::filesystem::path folder;
    DownloadSource source;
};

// One open page upload: the page sends a file in base64 chunks that go
// straight into `file` inside its own staging folder.
struct Upload {
    std::filesystem::path folder;
    std::filesystem::path file;   // "upload" + the name's lower-cased extension
    std::string name;             // sanitised name the page gave
    std::uint64_t size = 0;       // announced
    std::uint64_t received = 0;
    std::int64_t lastActivity = 0;
};

// The limits every queued import runs with.
ImportLimits queueImportLimits();

// What a queue works with; the defaults are the product's.
struct ImportQueueParts {
    using Importer = std::function<nlohmann::json(const std::filesystem::path&, const DownloadSource&,
                                                  const ImportLimits&)>;
    // Called by the worker, without the queue's lock, for each file in turn.
    Importer importer = &importDownloadedFile;
    const QueueClock* clock = &systemQueueClock();
    // The worker's module reference and thread.
    vesh::platform::ModuleThreads* threads = &vesh::platform::systemModuleThreads();
    // Run by the worker after each result is logged, before it looks for
    // the next file; empty: nothing.
    std::function<void()> afterEachResult;
};

// The one road of dropped, downloaded and chosen files into the library:
// page uploads are staged here, queued files are imported one at a time on
// a worker thread of the queue's own, and results go to a short log that
// editors and the browser window poll by sequence number. `mutex` is a leaf
// lock; the import itself runs without it.
class ImportQueue {
public:
    // The process-wide queue; built on first use, never destroyed.
    static ImportQueue& instance();

    // The process uses instance(), built with the default parts; a queue of
    // one's own gets the parts it is given. The clock and threads must
    // outlive the queue, and the queue its worker.
    explicit ImportQueue(ImportQueueParts parts = {});
    ImportQueue(const ImportQueue&) = delete;
    ImportQueue& operator=(const ImportQueue&) = delete;

    nlohmann::json dropBegin(const std::string& name, std::uint64_t size);
    nlohmann::json dropChunk(std::uint64_t id, std::string_view base64);
    nlohmann::json dropEnd(std::uint64_t id);
    void dropAbort(std::uint64_t id);

    // Queues the file; false (and an error note in the log, the staging
    // folder deleted) when no worker could be started.
    bool enqueue(const std::filesystem::path& file, const DownloadSource& source,
                 const std::filesystem::path& folder);
    void addResult(const std::string& text, bool isError);

    std::uint64_t nextId();
    void downloadProgress(std::uint64_t id, const nlohmann::json& record);
    void removeDownload(std::uint64_t id);
    std::uint64_t resultCount();
    nlohmann::json statusJson(std::uint64_t afterSeq);

    using Importer = ImportQueueParts::Importer;
    // The clock the queue's staging and log stamps use.
    const QueueClock& clock() const { return *parts_.clock; }

private:
    friend void importThreadProc(ImportQueue* queue);

    void appendLog(nlohmann::json entry);  // mutex held
    bool startWorker(std::string& message);  // mutex held
    void workerMain();
    void purgeIdleUploads(std::int64_t now);  // mutex held
    void dropUpload(std::map<std::uint64_t, Upload>::iterator it);  // mutex held

    std::mutex mutex;
    std::deque<PendingImport> pending;
    bool workerRunning = false;
    std::int32_t importing = 0;
    std::uint64_t resultSeq = 0;
    std::deque<nlohmann::json> log;
    std::uint64_t nextDownloadId = 1;
    std::uint64_t nextUploadId = 1;
    std::map<std::uint64_t, nlohmann::json> downloads;
    std::map<std::uint64_t, Upload> uploads;

    const ImportQueueParts parts_;
};

// The worker thread's body: runs the queue's worker, then gives back the
// module reference it was started with.
void importThreadProc(ImportQueue* queue);

// {"ok": false, "error": message}
nlohmann::json errorReply(const std::string& message);

// The last four characters, lower-cased, are ".zip".
bool isZipName(std::string_view name);

}  // namespace OlvarenVesh::tone3000
