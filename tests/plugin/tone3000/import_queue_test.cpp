/*
 * Tests the import queue from an upload or chosen file through to its log entry. An upload runs
 * dropBegin, then dropChunk with base64 text, then dropEnd, which hands the staged file to a
 * worker thread; enqueue hands over a file already on disk. The worker calls the importer, logs
 * the result and removes the staging folder if one was given. The fixture replaces clock, threads
 * and importer, so limits and failures can be set up exactly. Since the worker shares those
 * members with the test, a test waits for it before reading imports or changing them.
 */
#include "plugin/tone3000/import_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/module_ref.h"
#include "plugin/library/zip_writer.h"
#include "plugin/tone3000/staging_folders.h"
#include "tests/plugin/tone3000/queue_test_support.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_module_threads.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using namespace OlvarenVesh::tone3000;
using nlohmann::json;
using vesh::test::FakeQueueClock;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

// The order of the members matters. The library folder has to be in the environment, and the
// clock, threads and importer have to exist, before the queue is built from them. Destruction runs
// backwards, so the queue goes first, while what it uses is still alive.
class ImportQueueTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv library{"VESH_LIBRARY_DIR", dir.path().string()};
    FakeQueueClock clock;
    vesh::test::ScriptedModuleThreads threads;
    // What the queue's worker calls; a test may change them while no
    // worker runs.
    ImportQueue::Importer importer = &vesh::test::recordingImporter;
    std::function<void()> afterEachResult;
    ImportQueue queue{[this] {
        ImportQueueParts parts = vesh::test::queueParts(importer, clock);
        parts.threads = &threads;
        // Looks the member up at the time of the call, so a test can install a hook after the
        // queue was built. An empty hook is skipped, as calling an empty std::function would
        // throw.
        parts.afterEachResult = [this] {
            if (afterEachResult) afterEachResult();
        };
        return parts;
    }()};

    // The recorded imports live outside the fixture, so entries from an earlier test would
    // otherwise be counted in this one.
    void SetUp() override { vesh::test::clearRecordedImports(); }
    // The worker uses members of this fixture, so it must have finished before they are destroyed.
    // The failure switches are reset first, so they are off during the wait.
    void TearDown() override {
        threads.failTake = false;
        threads.failStart = false;
        EXPECT_TRUE(vesh::test::waitForWorker(queue));
    }

    // A staging root that does not exist yet gives an empty list: with the error code the iterator
    // does not throw, and the loop ends at once.
    std::vector<fs::path> stagingFolders() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto it = fs::directory_iterator(stagingRoot(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (it->is_directory()) out.push_back(it->path());
        return out;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A refused
    // upload yields 0, which is not a real id, as ids start at 1.
    std::uint64_t begin(const std::string& name, std::uint64_t size) {
        const json reply = queue.dropBegin(name, size);
        EXPECT_EQ(reply["ok"], true) << reply.dump();
        return reply.value("id", std::uint64_t{0});
    }
    // An accepted reply has no error field; the placeholder makes the comparison fail with
    // readable text instead of an exception.
    static std::string error(const json& reply) { return reply.value("error", std::string("<none>")); }
};

// The limits are inclusive: 268435456 bytes, or 256 MiB, for .nam and .wav, and 1073741824 bytes,
// or 1 GiB, for .zip. One byte more is refused. The extension is compared without regard to case,
// and a refusal leaves no folder and no open upload behind.
TEST_F(ImportQueueTest, BeginChecksNameAndAnnouncedSize) {
    struct Case {
        std::string name;
        std::uint64_t size;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"a.nam", 268435456, ""},
        {"a.nam", 268435457, "the file is too large"},
        {"b.wav", 268435456, ""},
        {"b.wav", 268435457, "the file is too large"},
        {"X.ZIP", 1073741824, ""},
        {"X.ZIP", 1073741825, "the file is too large"},
        {"", 10, "only .nam, .wav and .zip files can be imported"},
        {"notes.txt", 10, "only .nam, .wav and .zip files can be imported"},
        {"a.nam", 0, "the file is empty"},
    };
    for (const auto& c : cases) {
        const json reply = queue.dropBegin(c.name, c.size);
        if (c.error.empty()) {
            EXPECT_EQ(reply["ok"], true) << c.name << " " << c.size;
            EXPECT_TRUE(reply["id"].is_number_unsigned());
            // Ends the accepted upload at once, so it neither counts towards the number of open
            // uploads nor leaves a folder for the check after the loop.
            queue.dropAbort(reply["id"]);
        } else {
            EXPECT_EQ(reply, json({{"ok", false}, {"error", c.error}})) << c.name << " " << c.size;
        }
    }
    EXPECT_TRUE(stagingFolders().empty());
    EXPECT_EQ(queue.statusJson(0)["uploads"], 0);
}

// The staged file gets a fixed name with the extension in lower case, so nothing else of the
// sender's name reaches the disk. The original name travels separately as downloadName.
TEST_F(ImportQueueTest, UploadIsStagedUnderLowerCaseExtensionAndKeepsItsName) {
    const std::uint64_t id = begin("Clip.NAM", 3);
    const auto folders = stagingFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].filename().string().rfind("drop-" + std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_TRUE(fs::exists(folders[0] / "upload.nam"));

    // Each chunk is base64 in its own right, with its own padding, and received is the running
    // total: QQ== is A, and QkM= with the blanks taken out is BC, which makes 1 and then 3.
    EXPECT_EQ(queue.dropChunk(id, "QQ=="), json({{"ok", true}, {"received", 1}}));
    EXPECT_EQ(queue.dropChunk(id, "Qk\r\nM ="), json({{"ok", true}, {"received", 3}}));
    EXPECT_EQ(vesh::test::readFile(folders[0] / "upload.nam"), "ABC");
    EXPECT_EQ(queue.dropEnd(id), json({{"ok", true}, {"queued", 1}}));
    ASSERT_TRUE(vesh::test::waitForWorker(queue));

    const auto imports = vesh::test::recordedImports();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].bytes, "ABC");
    EXPECT_EQ(imports[0].file.filename(), "upload.nam");
    EXPECT_EQ(imports[0].source.how, "drop");
    EXPECT_EQ(imports[0].source.downloadName, "Clip.NAM");
    EXPECT_TRUE(imports[0].source.pageUrl.empty());
    EXPECT_EQ(imports[0].limits.maxFileBytes, 268435456u);
    EXPECT_EQ(imports[0].limits.maxZipBytes, 1073741824u);
    EXPECT_EQ(imports[0].limits.maxUnpackedBytes, 1073741824u);
    EXPECT_EQ(imports[0].limits.maxZipEntries, 2000u);
    EXPECT_EQ(imports[0].limits.maxTextBytes, 1048576u);
    EXPECT_TRUE(stagingFolders().empty());

    const json status = queue.statusJson(0);
    ASSERT_EQ(status["results"].size(), 1u);
    EXPECT_EQ(status["results"][0]["type"], "import");
    EXPECT_EQ(status["results"][0]["seq"], 1);
    EXPECT_EQ(status["importing"], 0);
}

// An upload may be idle for 300 seconds. The first begins at 0 and the others at 10, so at 300 the
// first is still kept. At 301 it is dropped to make room, while the others have been idle for 291
// seconds and stay. The count is then 16 again.
TEST_F(ImportQueueTest, SixteenOpenUploadsUntilOneIsIdleTooLong) {
    const std::uint64_t oldest = begin("first.nam", 10);
    clock.advance(10);
    for (int i = 1; i < 16; ++i) begin("more.nam", 10);
    EXPECT_EQ(error(queue.dropBegin("one-more.nam", 10)), "too many files at once");
    EXPECT_EQ(stagingFolders().size(), 16u);

    clock.advance(290);  // the oldest idle 300 s: not yet
    EXPECT_EQ(error(queue.dropBegin("one-more.nam", 10)), "too many files at once");
    clock.advance(1);
    begin("one-more.nam", 10);
    EXPECT_EQ(queue.statusJson(0)["uploads"], 16);
    EXPECT_EQ(error(queue.dropChunk(oldest, "QQ==")), "unknown upload");
    EXPECT_EQ(stagingFolders().size(), 16u);
}

TEST_F(ImportQueueTest, DamagedChunkEndsTheUpload) {
    // Data after the padding, missing padding, and a character outside the base64 alphabet.
    for (const std::string chunk : {"QQ=A", "QQ", "Q!=="}) {
        const std::uint64_t id = begin("a.wav", 10);
        EXPECT_EQ(error(queue.dropChunk(id, chunk)), "damaged data") << chunk;
        EXPECT_EQ(error(queue.dropEnd(id)), "unknown upload") << chunk;
        // This id was never given out, yet the answer is about the data: the text is checked
        // before the upload is looked up.
        EXPECT_EQ(error(queue.dropChunk(id + 100, chunk)), "damaged data") << chunk;
    }
    EXPECT_TRUE(stagingFolders().empty());
}

// More bytes than announced end the upload at once, and fewer end it at dropEnd. In both cases the
// id is unknown afterwards and the staged folder is gone.
TEST_F(ImportQueueTest, SizeMismatchesEndTheUpload) {
    const std::uint64_t over = begin("a.nam", 3);
    EXPECT_EQ(queue.dropChunk(over, "QQ==")["ok"], true);
    // QkNE holds three bytes, so the total would be 1 + 3 = 4 against the 3 announced.
    EXPECT_EQ(error(queue.dropChunk(over, "QkNE")), "more data than announced");
    EXPECT_EQ(error(queue.dropEnd(over)), "unknown upload");

    const std::uint64_t shortOne = begin("a.nam", 3);
    EXPECT_EQ(queue.dropChunk(shortOne, "QQ==")["ok"], true);
    // An empty chunk is accepted and adds nothing, so the count stays at 1.
    EXPECT_EQ(queue.dropChunk(shortOne, "")["received"], 1);
    EXPECT_EQ(error(queue.dropEnd(shortOne)), "the file did not arrive completely");
    EXPECT_EQ(error(queue.dropEnd(shortOne)), "unknown upload");

    const std::uint64_t noChunk = begin("a.nam", 3);
    EXPECT_EQ(error(queue.dropEnd(noChunk)), "the file did not arrive completely");
    EXPECT_TRUE(stagingFolders().empty());

    const std::uint64_t open = begin("a.nam", 3);
    // Aborting an id that is not open does nothing, and the upload next to it can go on.
    queue.dropAbort(open + 1000);
    EXPECT_EQ(queue.statusJson(0)["uploads"], 1);
    EXPECT_EQ(queue.dropChunk(open, "QQ==")["ok"], true);
    queue.dropAbort(open);
    EXPECT_EQ(error(queue.dropChunk(open, "QQ==")), "unknown upload");
    EXPECT_TRUE(stagingFolders().empty());
    EXPECT_TRUE(vesh::test::recordedImports().empty());
}

TEST_F(ImportQueueTest, BlanksAndLineBreaksInAChunkDoNotCountAsData) {
    // "ABC" wrapped and padded as senders do; the text is longer than any
    // base64 of three bytes.
    const std::uint64_t id = begin("a.nam", 3);
    // Without the blanks this is QUJD, the base64 of ABC. A size check on the raw text length
    // would refuse it, as three bytes need only four characters.
    const std::string padded = "  Q\r\n U\tJ  \n D \n" + std::string(64, ' ') + "\r\n";
    const json reply = queue.dropChunk(id, padded);
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["received"], 3);

    // Blanks do not hide data beyond the announced size.
    const std::uint64_t over = begin("a.nam", 3);
    // Here the letters are QUJDQUJD, which is six bytes for an upload of three.
    EXPECT_EQ(error(queue.dropChunk(over, " Q U J D\n Q U J D ")), "more data than announced");
}

// The announced size must bound the memory used, not just the bytes written. The text of 1048576
// characters would decode to 786432 bytes, while the largest allocation allowed here is below
// 262144.
TEST_F(ImportQueueTest, OversizedChunkTextIsRefusedBeforeDecoding) {
    const std::uint64_t id = begin("a.nam", 3);
    const std::string huge(1 << 20, 'A');
    // Created after the big string, so that the string's own allocation is not counted.
    vesh::test::AllocationCounter counter;
    const json reply = queue.dropChunk(id, huge);
    // Read right after the call, before the checks below allocate anything of their own.
    const std::size_t largest = counter.largest();
    EXPECT_EQ(error(reply), "more data than announced");
    EXPECT_LT(largest, huge.size() / 4);  // decoding would reserve three quarters of it
    EXPECT_EQ(error(queue.dropEnd(id)), "unknown upload");
    EXPECT_TRUE(stagingFolders().empty());
}

// After 41 notes the log holds 2 to 41, and a status reply carries the newest 30 of them, 12 to
// 41. The caller passes the last number it has seen: after 35 come the six entries 36 to 41, and
// after 41 none. The seq field gives the latest number even when the list is empty, so a caller
// can go on from there.
TEST_F(ImportQueueTest, LogKeepsFortyAndStatusTheNewestThirty) {
    for (int i = 1; i <= 41; ++i) queue.addResult("note " + std::to_string(i), i % 2 == 0);
    // Counts what was ever added, including the entry that has already left the log.
    EXPECT_EQ(queue.resultCount(), 41u);
    const json all = queue.statusJson(0);
    EXPECT_EQ(all["seq"], 41);
    ASSERT_EQ(all["results"].size(), 30u);
    EXPECT_EQ(all["results"][0]["seq"], 12);
    EXPECT_EQ(all["results"][29]["seq"], 41);
    EXPECT_EQ(all["results"][29],
              json({{"type", "note"}, {"text", "note 41"}, {"error", false}, {"ok", true}, {"summary", "note 41"},
                    {"seq", 41}, {"at", utcTimestamp(clock)}}));
    // Entry 1 has left the log; asking after 1 is the same as after 0.
    EXPECT_EQ(queue.statusJson(1)["results"][0]["seq"], 12);
    EXPECT_EQ(queue.statusJson(35)["results"].size(), 6u);
    EXPECT_EQ(queue.statusJson(35)["results"][0]["seq"], 36);
    const json none = queue.statusJson(41);
    EXPECT_EQ(none["seq"], 41);
    EXPECT_TRUE(none["results"].empty());
}

// A progress report replaces the earlier record of the same id, and the list is sorted by id, not
// by the time of the report.
TEST_F(ImportQueueTest, DownloadRecordsInIdOrder) {
    const std::uint64_t a = queue.nextId();
    const std::uint64_t b = queue.nextId();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    queue.downloadProgress(b, {{"name", "b.wav"}, {"received", 0}});
    // The queue's own id wins over one inside the record, so 99 comes out as 1.
    queue.downloadProgress(a, {{"name", "a.wav"}, {"id", 99}});
    queue.downloadProgress(b, {{"name", "b.wav"}, {"received", 5}});
    json status = queue.statusJson(0);
    EXPECT_EQ(status["downloads"],
              json::parse(R"([{"id":1,"name":"a.wav"},{"id":2,"name":"b.wav","received":5}])"));
    queue.removeDownload(a);
    // Removing an id that has no record changes nothing.
    queue.removeDownload(77);
    status = queue.statusJson(0);
    ASSERT_EQ(status["downloads"].size(), 1u);
    EXPECT_EQ(status["downloads"][0]["id"], 2);
}

// The hook below is a plain function, so it reaches the test's promise and future through these
// pointers. They must be set before it is installed. The counter is atomic because the hook runs
// on a worker thread.
std::promise<void>* gHeldAtIdle = nullptr;
std::shared_future<void>* gReleaseIdle = nullptr;
std::atomic<int> gHookCalls{0};

void holdOnceBeforeIdle() {
    // fetch_add returns the old value, so only the first call gets past this line. A second
    // set_value on the same promise would throw.
    if (gHookCalls.fetch_add(1) != 0) return;
    gHeldAtIdle->set_value();
    gReleaseIdle->wait();
}

// Covers the gap between a worker's last result and its end. The hook stops the worker there, a
// second file is queued, and only then may the worker go on. If enqueue relied on a worker that
// was about to leave without looking again, the second file would stay in the queue.
TEST_F(ImportQueueTest, FileQueuedWhileWorkerGoesIdleIsStillImported) {
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> releaseFuture = release.get_future().share();
    gHeldAtIdle = &held;
    gReleaseIdle = &releaseFuture;
    gHookCalls = 0;
    afterEachResult = &holdOnceBeforeIdle;

    const fs::path first = dir.write("chosen/one.nam", "1");
    const fs::path second = dir.write("chosen/two.nam", "2");
    ASSERT_TRUE(queue.enqueue(first, {"file", "", "", "one.nam"}, {}));
    held.get_future().wait();
    // The worker has logged its last file and not yet looked again.
    const json between = queue.statusJson(0);
    EXPECT_EQ(between["importing"], 0);
    EXPECT_EQ(between["results"].size(), 1u);

    ASSERT_TRUE(queue.enqueue(second, {"file", "", "", "two.nam"}, {}));
    // Must come before the wait, as the held worker cannot finish without it.
    release.set_value();
    ASSERT_TRUE(vesh::test::waitForWorker(queue));
    // The worker reads the hook, so it is cleared only after the wait has shown that no worker is
    // running.
    afterEachResult = nullptr;

    const auto imports = vesh::test::recordedImports();
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1].source.downloadName, "two.nam");
    EXPECT_TRUE(fs::exists(first));  // chosen files are never deleted
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(queue.statusJson(0)["results"].size(), 2u);
}

// When no worker can be started, the file is logged as not imported and leaves the queue. An
// upload's staged copy is deleted, because nobody else owns it, but a file the user chose stays
// where it is. Both kinds of failure must also leave no module reference held.
TEST_F(ImportQueueTest, FailedWorkerStartIsLoggedAndCleansOnlyStaging) {
    struct Case {
        bool failTake;
        bool failThread;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        threads.failTake = c.failTake;
        threads.failStart = c.failThread;
        const std::uint64_t id = begin("drop.wav", 1);
        ASSERT_EQ(queue.dropChunk(id, "QQ==")["ok"], true);
        EXPECT_EQ(queue.dropEnd(id), json({{"ok", false}, {"queued", 0}}));
        EXPECT_TRUE(stagingFolders().empty());

        const fs::path chosen = dir.write("chosen/keep.nam", "x");
        EXPECT_FALSE(queue.enqueue(chosen, {"file", "", "", "keep.nam"}, {}));
        EXPECT_TRUE(fs::exists(chosen));
        EXPECT_EQ(vesh::platform::ModuleRef::held(), 0);

        // Asks for what came after the last two entries before this point, so each pass sees its
        // own two results and not those of the pass before.
        const json status = queue.statusJson(queue.resultCount() - 2);
        ASSERT_EQ(status["results"].size(), 2u);
        EXPECT_EQ(status["results"][0]["summary"], "drop.wav: not imported -- the import could not start");
        EXPECT_EQ(status["results"][0]["error"], true);
        EXPECT_EQ(status["results"][1]["text"], "keep.nam: not imported -- the import could not start");
        EXPECT_EQ(status["importing"], 0);
    }
    threads.failTake = false;
    threads.failStart = false;
    EXPECT_TRUE(vesh::test::recordedImports().empty());
}

json throwingStd(const fs::path&, const DownloadSource&, const ImportLimits&) { throw std::runtime_error("disk gone"); }
// Throws something that is not a std::exception, so there is no message to add to the log text.
json throwingOther(const fs::path&, const DownloadSource&, const ImportLimits&) { throw 7; }
json noSummary(const fs::path&, const DownloadSource&, const ImportLimits&) {
    return {{"ok", false}, {"error", "bad file"}};
}

// An exception must not escape the worker thread, as that would end the process; it becomes a log
// entry instead. A reply without a summary is kept as it is and gets one made from the download
// name and its error, which is why the last case has no name field.
TEST_F(ImportQueueTest, ImportFailuresBecomeLogEntries) {
    struct Case {
        ImportQueue::Importer importer;
        json expected;
    };
    const std::vector<Case> cases = {
        {&throwingStd,
         {{"ok", false}, {"name", "x.nam"}, {"error", "the import failed: disk gone"},
          {"summary", "x.nam: not imported -- the import failed: disk gone"}, {"type", "import"}}},
        {&throwingOther,
         {{"ok", false}, {"name", "x.nam"}, {"error", "the import failed"},
          {"summary", "x.nam: not imported -- the import failed"}, {"type", "import"}}},
        {&noSummary,
         {{"ok", false}, {"error", "bad file"}, {"summary", "x.nam: not imported -- bad file"}, {"type", "import"}}},
    };
    for (const auto& c : cases) {
        importer = c.importer;
        const fs::path folder = stagingFolder("dl", clock);
        ASSERT_FALSE(folder.empty());
        const fs::path file = folder / "download.nam";
        dir.write(fs::relative(file, dir.path()), "x");
        // Passing the folder as the last argument hands it to the queue, which deletes it even
        // when the import fails.
        ASSERT_TRUE(queue.enqueue(file, {"browser", "https://p", "https://d", "x.nam"}, folder));
        ASSERT_TRUE(vesh::test::waitForWorker(queue));
        json entry = queue.statusJson(queue.resultCount() - 1)["results"][0];
        // The number and the time differ from case to case, so they are removed before the whole
        // entry is compared.
        entry.erase("seq");
        entry.erase("at");
        EXPECT_EQ(entry, c.expected);
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST_F(ImportQueueTest, DroppedZipGoesEndToEnd) {
    importer = &importDownloadedFile;  // the real import
    ZipWriter writer;
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.add("Pack/Clean.nam", R"({"architecture": "WaveNet", "weights": []})"));
    // The length is given because the text contains zero bytes; without it the string would end
    // after the fifth byte.
    ASSERT_TRUE(writer.add("Pack/Room.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)));
    std::string zip;
    ASSERT_TRUE(writer.finish(zip));

    // The page sends base64 in pieces of 3n bytes, as a browser reader would.
    auto encode = [](std::string_view bytes) {
        static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the
            // other bits. For the single byte A, 0x41, v is 0x410000; the first two groups of six
            // bits are both 16, which gives QQ and then two padding signs.
            std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
            if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
            out += digits[(v >> 18) & 63];
            out += digits[(v >> 12) & 63];
            out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
            out += i + 2 < bytes.size() ? digits[v & 63] : '=';
        }
        return out;
    };
    const std::uint64_t id = begin("My Pack.zip", zip.size());
    // 300 is a multiple of 3, so each full piece encodes to 400 characters without padding, and
    // only the last piece can end in padding.
    for (std::size_t at = 0; at < zip.size(); at += 300)
        ASSERT_EQ(queue.dropChunk(id, encode(std::string_view(zip).substr(at, 300)))["ok"], true);
    EXPECT_EQ(queue.dropEnd(id), json({{"ok", true}, {"queued", 1}}));
    ASSERT_TRUE(vesh::test::waitForWorker(queue));

    EXPECT_TRUE(stagingFolders().empty());
    const json status = queue.statusJson(0);
    ASSERT_EQ(status["results"].size(), 1u) << status.dump();
    const json& entry = status["results"][0];
    EXPECT_EQ(entry["type"], "import");
    EXPECT_EQ(entry["ok"], true) << entry.dump();
    EXPECT_EQ(entry["how"], "drop");
    // Counts over the whole temporary folder, which is also the library, so an unpacked copy left
    // behind would raise a count above 1.
    std::size_t nam = 0, wav = 0;
    for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().extension() == ".nam") ++nam;
        if (it->path().extension() == ".wav") ++wav;
    }
    EXPECT_EQ(nam, 1u);
    EXPECT_EQ(wav, 1u);
    EXPECT_TRUE(fs::exists(dir / "Captures" / "Tone3000"));
}

TEST(ImportQueueInstance, OneQueuePerProcess) {
    EXPECT_EQ(&ImportQueue::instance(), &ImportQueue::instance());
}

// Only the ending with its dot counts, in either case: .zip passes with nothing before it, while
// zip without the dot and .zipx do not.
TEST(ImportQueueNames, ZipNameAndErrorReply) {
    EXPECT_TRUE(isZipName("a.ZiP"));
    EXPECT_TRUE(isZipName(".zip"));
    EXPECT_FALSE(isZipName("zip"));
    EXPECT_FALSE(isZipName("a.zipx"));
    EXPECT_EQ(errorReply("x"), json({{"ok", false}, {"error", "x"}}));
}

}  // namespace
