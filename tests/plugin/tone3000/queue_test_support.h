#pragma once

// Test helpers for the import queue: a settable clock, an importer that
// records its calls, and a bounded wait for the worker to finish.

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/module_ref.h"
#include "plugin/tone3000/import_queue.h"
#include "plugin/tone3000/queue_clock.h"

namespace vesh::test {

// Starts at the real time; tests move it on.
class FakeQueueClock final : public OlvarenVesh::tone3000::QueueClock {
public:
    std::int64_t nowSeconds() const override { return now_.load(); }
    void advance(std::int64_t seconds) { now_ += seconds; }

private:
    std::atomic<std::int64_t> now_{static_cast<std::int64_t>(std::time(nullptr))};
};

struct RecordedImport {
    std::filesystem::path file;
    std::string bytes;  // the file's content at import time
    OlvarenVesh::DownloadSource source;
    OlvarenVesh::ImportLimits limits;
};

inline std::mutex gRecordedMutex;
inline std::vector<RecordedImport> gRecorded;

inline nlohmann::json recordingImporter(const std::filesystem::path& file, const OlvarenVesh::DownloadSource& source,
                                        const OlvarenVesh::ImportLimits& limits) {
    std::string bytes;
    OlvarenVesh::readFileBounded(file, bytes, 1 << 20);
    std::lock_guard<std::mutex> lock(gRecordedMutex);
    gRecorded.push_back({file, bytes, source, limits});
    return nlohmann::json{{"ok", true}, {"name", source.downloadName}, {"summary", source.downloadName + ": imported"}};
}

inline std::vector<RecordedImport> recordedImports() {
    std::lock_guard<std::mutex> lock(gRecordedMutex);
    return gRecorded;
}
inline void clearRecordedImports() {
    std::lock_guard<std::mutex> lock(gRecordedMutex);
    gRecorded.clear();
}

// Parts for a queue of the test's own on `clock`, whose importer calls
// whatever `importer` holds at the time: a test changes it while no worker
// runs.
inline OlvarenVesh::tone3000::ImportQueueParts queueParts(const OlvarenVesh::tone3000::ImportQueue::Importer& importer,
                                                          const OlvarenVesh::tone3000::QueueClock& clock) {
    OlvarenVesh::tone3000::ImportQueueParts parts;
    parts.importer = [&importer](const std::filesystem::path& file, const OlvarenVesh::DownloadSource& source,
                                 const OlvarenVesh::ImportLimits& limits) { return importer(file, source, limits); };
    parts.clock = &clock;
    return parts;
}

// Waits (at most 20 s) until nothing is importing and every worker thread
// has given its module reference back.
inline bool waitForWorker(OlvarenVesh::tone3000::ImportQueue& queue) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (queue.statusJson(0)["importing"] == 0 && vesh::platform::ModuleRef::held() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace vesh::test
