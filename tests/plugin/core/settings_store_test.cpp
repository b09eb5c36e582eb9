/*
 * Exercises reading and updating one JSON settings file: which path is picked, what damaged
 * content reads as, and how updates behave when they decline, fail, nest or compete. Most tests
 * point VESH_SETTINGS_FILE at a temporary folder, change the file through updateSettings (often
 * through setSection) and look at the result with readSettings, the raw bytes and leftovers().
 * Reads answer an empty object where no document can be used, while updates report failure through
 * their bool. The later tests run the same read-modify-write from threads and forked processes,
 * where a lost update shows up as a count that is too low.
 */
#include "plugin/core/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/forked_children.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using nlohmann::json;
using vesh::test::readFile;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

// Every test gets its own settings file through VESH_SETTINGS_FILE.
class SettingsStore : public ::testing::Test {
protected:
    // Declaration order matters: file is built from dir, and env from file. Destruction runs in
    // reverse, so the variable's scope ends before the folder's.
    TempDir dir;
    fs::path file = dir / "settings.json";
    ScopedEnv env{"VESH_SETTINGS_FILE", file.string()};

    // Lists what an update left beside the settings file, so a temporary file that was neither
    // renamed nor removed shows up here. Only the top level of the folder is searched.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        // The lock file stays beside the document by design.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path() != file && entry.path() != fs::path(file.string() + ".lock")) found.push_back(entry.path());
        return found;
    }
};

// Replaces one top-level section and returns what updateSettings returned. The lambda may capture
// by reference because the updater runs before updateSettings returns.
bool setSection(const std::string& name, json value) {
    return updateSettings([&](json& doc) {
        doc[name] = value;
        return true;
    });
}

TEST(SettingsPath, FromVariableOrDocuments) {
    TempDir home;
    // Cleared so that a value from the environment running the tests cannot influence the expected
    // paths.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    // The path is only compared, not opened, so it may be longer than a file system accepts. A
    // fixed-size buffer in the lookup would cut it short and fail the first case.
    const std::string longName = "/" + std::string(5000, 's') + "/settings.json";
    struct Case {
        const char* label;
        // nullopt removes the variable, while an empty string sets it to nothing; both have to
        // lead to the folder under Documents.
        std::optional<std::string> variable;
        bool hasHome;
        fs::path expected;
    };
    const Case cases[] = {
        {"variable of any length", longName, true, longName},
        {"variable wins without a home", std::string("/x/s.json"), false, "/x/s.json"},
        {"empty variable counts as unset", std::string(), true,
         home.path() / "Documents" / "OlvarenVesh" / "settings.json"},
        {"unset: under Documents", std::nullopt, true,
         home.path() / "Documents" / "OlvarenVesh" / "settings.json"},
        {"no Documents folder", std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        // Both variables are scoped to one round of the loop, so a case does not inherit the HOME
        // or the settings variable of the case before it.
        ScopedEnv homeEnv("HOME", c.hasHome ? std::optional(home.path().string()) : std::nullopt);
        ScopedEnv var("VESH_SETTINGS_FILE", c.variable);
        EXPECT_EQ(settingsFilePath(), c.expected) << c.label;
    }
}

// An array or a number is valid JSON but still reads as an empty object, because callers index the
// result by section name. Damaged text gives the same answer instead of an exception.
TEST_F(SettingsStore, LoadGivesAnObjectOrNothing) {
    struct Case {
        const char* label;
        // nullopt means that no file is written at all, which differs from a file of zero bytes.
        std::optional<std::string> content;
        json expected;
    };
    const Case cases[] = {
        {"missing file", std::nullopt, json::object()},
        {"empty file", std::string(), json::object()},
        {"array", std::string("[1, 2]"), json::object()},
        {"number", std::string("12"), json::object()},
        {"truncated object", std::string("{\"ui\": {\"scale\": 1"), json::object()},
        {"comments are not JSON", std::string("{\"a\": 1 /* note */}"), json::object()},
        {"invalid UTF-8", std::string("{\"a\": \"\xFF\"}"), json::object()},
        {"object", std::string("{\"ui\": {\"scale\": 1.5}, \"x\": []}"),
         json{{"ui", {{"scale", 1.5}}}, {"x", json::array()}}},
    };
    for (const auto& c : cases) {
        // Without this the content of the previous case would still be there when a case wants the
        // file missing.
        fs::remove(file);
        if (c.content) dir.write("settings.json", *c.content);
        EXPECT_EQ(loadSettingsFile(file), c.expected) << c.label;
        EXPECT_EQ(readSettings(), c.expected) << c.label;
    }
}

TEST_F(SettingsStore, WrittenFormIsIndentedSortedUtf8WithOneNewline) {
    ASSERT_TRUE(updateSettings([](json& doc) {
        // The literal is split before "e" because a hex escape takes every hex digit that follows:
        // "\x9Fe" would be read as one oversized escape. The byte FF in "bad" cannot occur in
        // UTF-8 and is there to be replaced.
        doc["ui"] = {{"name", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8"}, {"bad", "x\xFFy"}};
        doc["captures"] = {{"in", 1}};
        return true;
    }));
    // "captures" comes first although "ui" was assigned first, since the keys are sorted. The
    // stray FF turns into EF BF BD, the UTF-8 form of U+FFFD, so a bad string does not make the
    // whole write fail.
    EXPECT_EQ(readFile(file),
              "{\n"
              "  \"captures\": {\n"
              "    \"in\": 1\n"
              "  },\n"
              "  \"ui\": {\n"
              "    \"bad\": \"x\xEF\xBF\xBDy\",\n"
              "    \"name\": \"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB8\"\n"
              "  }\n"
              "}\n");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SettingsStore, UpdatesKeepSectionsTheyDoNotTouch) {
    // "future" stands for a section this program does not know; its nested array and object must
    // survive two updates to other sections.
    dir.write("settings.json", R"({"future": {"k": [1, {"deep": true}]}, "ui": {"scale": 2}})");
    ASSERT_TRUE(setSection("update", {{"skip", "1.2.0"}}));
    ASSERT_TRUE(setSection("tuner", {{"a4", 440}}));
    // The extra parentheses keep the preprocessor from splitting the braces at their commas. A
    // braced list becomes an object only if all its elements are pairs starting with a string, so
    // {1, {{"deep", true}}} is the array [1, {"deep": true}].
    EXPECT_EQ(readSettings(), (json{{"future", {{"k", {1, {{"deep", true}}}}}},
                                    {"ui", {{"scale", 2}}},
                                    {"update", {{"skip", "1.2.0"}}},
                                    {"tuner", {{"a4", 440}}}}));
}

TEST_F(SettingsStore, DecliningUpdaterLeavesBytesAndTimeUntouched) {
    const std::string original = "{\"ui\":{\"scale\":1}}";  // not in the written form
    dir.write("settings.json", original);
    // Five hours back is far more than the resolution of file times, so even an immediate rewrite
    // with equal bytes would be noticed.
    const auto past = fs::last_write_time(file) - std::chrono::hours(5);
    fs::last_write_time(file, past);

    // Returning false means "nothing to store", which counts as success: the call gives true and
    // the edited document is dropped.
    EXPECT_TRUE(updateSettings([](json& doc) {
        doc["ui"]["scale"] = 3;  // changed, then declined
        return false;
    }));
    EXPECT_EQ(readFile(file), original);
    EXPECT_EQ(fs::last_write_time(file), past);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SettingsStore, FailedUpdatesLeaveTheFileAsItWas) {
    const std::string original = "{\"ui\": {\"scale\": 1}}";
    struct Case {
        const char* label;
        std::function<bool(json&)> updater;
    };
    // Three ways to fail: an exception after the document was already changed, the out_of_range
    // that at() throws for an absent key, and a std::function with no target. Each must come back
    // as false, not as an exception in the caller.
    const Case cases[] = {
        {"throwing updater",
         [](json& doc) -> bool {
             doc["ui"] = "half-done";
             throw std::runtime_error("boom");
         }},
        {"updater breaking a JSON rule", [](json& doc) { return doc.at("missing").get<bool>(); }},
        {"empty updater", nullptr},
    };
    for (const auto& c : cases) {
        // Written anew in each round so that one case cannot hide the damage done by another.
        dir.write("settings.json", original);
        EXPECT_FALSE(updateSettings(c.updater)) << c.label;
        EXPECT_EQ(readFile(file), original) << c.label;
        EXPECT_TRUE(leftovers().empty()) << c.label;
    }
    // The store is still usable afterwards.
    EXPECT_TRUE(setSection("tuner", 1));
    EXPECT_EQ(readSettings()["tuner"], 1);
}

TEST_F(SettingsStore, NestedCallsFromAnUpdaterFailInsteadOfDeadlocking) {
    ASSERT_TRUE(setSection("ui", {{"scale", 1}}));
    // Starts as JSON null, which is not equal to an empty object, so the check below also proves
    // that the inner read assigned its answer. nestedUpdate starts as true for the same reason.
    json seenInside;
    bool nestedUpdate = true;
    ASSERT_TRUE(updateSettings([&](json& doc) {
        // Inside an updater a read gives an empty object even though the file holds "ui". Code in
        // an updater has to use the doc it was handed.
        seenInside = readSettings();
        nestedUpdate = updateSettings([](json& d) {
            d["nested"] = true;
            return true;
        });
        doc["outer"] = true;
        return true;
    }));
    EXPECT_EQ(seenInside, json::object());
    EXPECT_FALSE(nestedUpdate);
    // The outer update is stored in spite of the refused inner one, and "nested" is absent.
    EXPECT_EQ(readSettings(), (json{{"outer", true}, {"ui", {{"scale", 1}}}}));

    // The guard is per call: after a throwing updater the next calls work.
    EXPECT_FALSE(updateSettings([](json&) -> bool { throw 1; }));
    EXPECT_EQ(readSettings()["outer"], true);
}

TEST_F(SettingsStore, NonObjectFileIsReplacedByTheUpdatersSection) {
    dir.write("settings.json", "[1, 2, 3]");
    EXPECT_EQ(readSettings(), json::object());
    // The update starts from an empty object when the file holds none, so the array is overwritten
    // and not kept anywhere in the document.
    ASSERT_TRUE(setSection("ui", {{"scale", 1}}));
    EXPECT_EQ(readSettings(), (json{{"ui", {{"scale", 1}}}}));
}

TEST_F(SettingsStore, FirstUpdateCreatesMissingFolders) {
    const auto nested = dir / "a" / "b" / "settings.json";
    // Overrides the fixture's variable for the rest of this test. Neither "a" nor "b" exists yet.
    ScopedEnv var("VESH_SETTINGS_FILE", nested.string());
    ASSERT_TRUE(setSection("ui", 1));
    EXPECT_EQ(loadSettingsFile(nested), (json{{"ui", 1}}));
}

TEST_F(SettingsStore, RenameFailureRemovesTheTemporaryFile) {
    // A folder where the settings file should be makes the final rename fail.
    fs::create_directories(file / "inside");
    EXPECT_FALSE(setSection("ui", 1));
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SettingsStore, UnwritableFolderFailsAndKeepsTheOldFile) {
    // Two folders that take no temporary file beside the settings file: a
    // read-only one, which root writes all the same, and one where the
    // settings file's name is as long as a name may be, so the temporary
    // name is too long; no privilege gets past that.
    const long nameMax = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // Also stops the test when pathconf fails and returns -1, before the value is used as a length
    // below.
    ASSERT_GT(nameMax, 16);
    struct Case {
        const char* label;
        std::string name;
        bool readOnly;
    };
    // With a limit of 255 the second name is 250 letters plus the 5 of ".json", exactly 255, so
    // the settings file itself can be created but any suffix goes over the limit.
    const Case cases[] = {
        {"read-only", "settings.json", true},
        {"longest name", std::string(static_cast<size_t>(nameMax) - 5, 's') + ".json", false},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.readOnly && ::geteuid() == 0) continue;  // permissions do not bind root
        const fs::path folder = dir / c.label;
        const fs::path settings = dir.write(fs::path(c.label) / c.name, "{\"ui\": 1}");
        ScopedEnv var("VESH_SETTINGS_FILE", settings.string());
        // Read and execute still allow listing the folder and opening the file; without write
        // permission no entry can be added or renamed.
        if (c.readOnly) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        const bool stored = setSection("ui", 2);
        // The permissions come back before the expectations, so the folder can be cleaned up
        // whatever they find. That is why the result is first kept in stored.
        if (c.readOnly) fs::permissions(folder, fs::perms::owner_all);
        EXPECT_FALSE(stored);
        EXPECT_EQ(readSettings(), (json{{"ui", 1}}));
        // The one entry is the settings file, so neither a temporary file nor a lock file was left
        // behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no leftovers";
        ++ran;
    }
    // Keeps the test from passing without checking anything: as root the read-only case is
    // skipped, but the longest name still has to run.
    EXPECT_GE(ran, 1);
}

TEST_F(SettingsStore, UnopenableTemporaryFileFails) {
    // A plain file where a folder should be: neither the folder nor the
    // temporary file can be made.
    const auto blocker = dir.write("blocker", "x");
    ScopedEnv var("VESH_SETTINGS_FILE", (blocker / "settings.json").string());
    EXPECT_FALSE(setSection("ui", 1));
    EXPECT_EQ(readFile(blocker), "x");
    EXPECT_EQ(readSettings(), json::object());
}

// With neither variable set there is no path at all, so the update is refused before its updater
// is called.
TEST(SettingsWithoutDocuments, ReadsEmptyAndRefusesUpdates) {
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv var("VESH_SETTINGS_FILE", std::nullopt);
    bool called = false;
    EXPECT_EQ(readSettings(), json::object());
    EXPECT_FALSE(updateSettings([&](json&) {
        called = true;
        return true;
    }));
    EXPECT_FALSE(called);
}

TEST_F(SettingsStore, ThreadsUpdatingTheirOwnSectionsLoseNothing) {
    constexpr int kThreads = 8, kUpdates = 40;
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is not resized, so the counters need
    // no lock; they are read after the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string section = "section" + std::to_string(t);
            for (int i = 0; i < kUpdates; ++i) {
                const bool ok = updateSettings([&](json& doc) {
                    // The count is read from the document handed in, with 0 when the section does
                    // not exist yet. Eight threads rewrite the same file, so an update based on an
                    // old copy would drop another thread's increment and leave its count below 40.
                    const int count = doc.value(section, json::object()).value("count", 0);
                    doc[section]["count"] = count + 1;
                    return true;
                });
                if (!ok) ++failures[t];
                // The thread has just stored its own section, so an empty answer would mean that
                // the read failed or met an unfinished file.
                if (readSettings().empty()) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto doc = readSettings();
    // Checked with ASSERT because operator[] on a const json must not be used with a missing key.
    ASSERT_EQ(doc.size(), static_cast<size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << t;
        EXPECT_EQ(doc["section" + std::to_string(t)]["count"], kUpdates) << t;
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SettingsStore, WritersInSeveralProcessesNeverExposeAPartialFile) {
    // Readers take no lock: the file must always be a whole document.
    ASSERT_TRUE(setSection("keep", {{"payload", std::string(20000, 'k')}}));
    constexpr int kChildren = 4, kUpdates = 150;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves through _exit, so it neither returns to the test runner nor
            // destroys the fixture it copied from its parent.
            int failed = 0;
            // The padding grows from 0 to 149 * 50 = 7450 letters, so successive documents differ
            // in size.
            for (int i = 0; i < kUpdates; ++i)
                if (!setSection("child" + std::to_string(c), {{"i", i}, {"pad", std::string(i * 50, 'p')}}))
                    ++failed;
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }

    // No child touches "keep", so a read without it did not get a whole document: a cut-off file
    // reads as an empty object.
    int emptyReads = 0, reads = 0;
    for (size_t running = children.size(); running > 0;) {
        ++reads;
        if (!readSettings().contains("keep")) ++emptyReads;
        running = 0;
        for (pid_t pid : children) running += ::waitpid(pid, nullptr, WNOHANG) == 0 ? 1 : 0;
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(emptyReads, 0) << "of " << reads << " reads";
    EXPECT_TRUE(readSettings().contains("keep"));
    EXPECT_TRUE(leftovers().empty());
}

// Here the processes increment the same counter, so two updates starting from the same value would
// store it once. The total must be 2 * 250 = 500.
TEST_F(SettingsStore, UpdatesFromSeveralProcessesAreNeverLost) {
    constexpr int kProcesses = 2, kUpdates = 250;
    // A process stops at its first refused update and reports false.
    const bool allDone = vesh::test::runInChildrenAtOnce(kProcesses, [](int) {
        for (int i = 0; i < kUpdates; ++i) {
            const bool ok = updateSettings([](json& doc) {
                // A slow edit keeps the window between read and write open.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                doc["shared"]["count"] = doc.value("shared", json::object()).value("count", 0) + 1;
                return true;
            });
            if (!ok) return false;
        }
        return true;
    });
    EXPECT_TRUE(allDone);
    EXPECT_EQ(readSettings()["shared"]["count"], kProcesses * kUpdates);
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
