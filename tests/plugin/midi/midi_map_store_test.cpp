/*
 * Drives the MIDI map store, which holds a live map in memory and keeps it in step with a JSON
 * file. An edit runs through a function that changes the map; the tests then compare what the
 * snapshot, the generation counter and the file on disk say about it. They cover loading before
 * the first edit, rewrites by others, failed edits and saves, unreadable files and use from
 * several threads. The environment is set up before a store is built, since it decides which file
 * the store uses.
 */
#include "plugin/midi/midi_map_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "plugin/midi/midi_map_file.h"
#include "plugin/midi/midi_map_json.h"
#include "tests/plugin/midi/midi_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// The size limit (16 MiB), pinned here rather than read from the code.
constexpr std::size_t k16MiB = 16777216;

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using namespace vesh::test::midi;
using nlohmann::json;
using vesh::test::readFile;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;
using Map = OlvarenVesh::midi::Map;

// Captures source and target by value, so the returned function can outlive this call. It passes
// on the result and message of Map::assign, so a refused assignment becomes a refused edit.
MidiMapStore::EditFunction assignTo(MidiSource source, MidiMapping target) {
    return [=](Map& map, std::string* error) { return map.assign(source, target, error); };
}

// Another process rewriting the file: new content and a last-write time the
// store has not seen, however coarse the file system's clock.
void rewriteElsewhere(const fs::path& file, const std::string& text) {
    // Read before the write, which would itself change the time. A file that does not exist yet
    // has no time to read, so the present time is the base.
    const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::clock::now();
    // The temporary stream closes at the end of this statement. The time set next therefore
    // sticks; a stream still open could flush later and overwrite it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(file, before + std::chrono::seconds(5));
}

// Member order matters: the path needs the directory, the variable needs the path, and the store
// comes last so that the variable is already set. Destruction runs backwards, so the store goes
// before the variable and directory it depends on.
class MidiStore : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / "midi" / "mapping.veshmidimap";
    ScopedEnv env{"VESH_MIDI_FILE", file.string()};
    MidiMapStore store;

    // Parsing throws on malformed text, so a half-written file fails the test instead of passing
    // as an empty document.
    json fileDocument() const { return json::parse(readFile(file)); }
};

// The counter is 1 on construction, 2 after the first load and 3 after the first edit that changes
// something. Refreshes and edits without a change must leave it alone, so a caller can compare
// numbers to see whether the map changed.
TEST_F(MidiStore, FirstLoadRaisesTheGenerationAndIdleEditsWriteNothing) {
    EXPECT_EQ(store.generation(), 1u);
    store.refresh();
    EXPECT_EQ(store.generation(), 2u) << "even when there is no file";
    EXPECT_EQ(store.currentPath(), file);
    store.refresh();
    EXPECT_EQ(store.generation(), 2u);

    std::string error;
    EXPECT_TRUE(store.edit([](Map&, std::string*) { return true; }, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(fs::exists(file)) << "no change, no file";
    EXPECT_EQ(store.generation(), 2u);

    ASSERT_TRUE(store.edit(assignTo(cc(7, 2), knob(42)), &error)) << error;
    EXPECT_EQ(store.generation(), 3u);
    // The whole entry is compared, so a linear knob must be written without range, curve or slot
    // keys.
    EXPECT_EQ(fileDocument()["mappings"][0], json::parse(R"({"cc": 7, "channel": 2, "target": "param", "param": 42})"));
    store.refresh();
    EXPECT_EQ(store.generation(), 3u) << "the store's own write is no outside change";

    // Same content again, written by someone else: read, but nothing changed.
    rewriteElsewhere(file, readFile(file));
    store.refresh();
    EXPECT_EQ(store.generation(), 3u);

    MidiMapping found;
    EXPECT_TRUE(store.findBySource(7, 2, found));
    EXPECT_EQ(found.param, 42u);
    EXPECT_FALSE(store.findBySource(7, 3, found));
    EXPECT_EQ(store.snapshot().mappings.size(), 1u);
}

// No refresh comes first, so the edit has to do the load itself; otherwise the first save would
// wipe out mappings already on disk. The load takes the generation from 1 to 2 even though the
// edit is then refused.
TEST_F(MidiStore, FirstEditLoadsBeforeItRuns) {
    dir.write("midi/mapping.veshmidimap",
              R"({"format": "olvarenvesh.midimap", "mappings": [{"cc": 1, "target": "next"}]})");
    size_t seen = 0;
    EXPECT_FALSE(store.edit(
        [&](Map& map, std::string*) {
            // Counted inside the function, because a size taken after the edit could not tell
            // whether the load came before or after it ran.
            seen = map.mappings.size();
            return false;
        },
        nullptr));
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(store.generation(), 2u);
}

// The other writer drops the mapping of CC 1, and the store must accept that. The edit builds on
// the new file, leaving recall and next, with knob 10 gone.
TEST_F(MidiStore, AnotherProcessesRewriteIsReadBeforeTheNextEdit) {
    ASSERT_TRUE(store.edit(assignTo(cc(1), knob(10)), nullptr));
    const auto generation = store.generation();
    rewriteElsewhere(file, R"({"format": "olvarenvesh.midimap", "version": 7,
                              "mappings": [{"cc": 2, "target": "recall", "slot": 3}]})");
    std::string error;
    ASSERT_TRUE(store.edit(assignTo(cc(3), target(MidiTargetKind::next)), &error)) << error;
    // The first edit ended at 3 (load 2, edit 3); the reload makes 4 and this edit 5.
    EXPECT_EQ(store.generation(), generation + 2) << "one for the reload, one for the edit";
    const json doc = fileDocument();
    // The version number written by the other process survives the store's own save.
    EXPECT_EQ(doc["version"], 7);
    ASSERT_EQ(doc["mappings"].size(), 2u);
    EXPECT_EQ(doc["mappings"][0]["target"], "recall");
    EXPECT_EQ(doc["mappings"][1]["target"], "next");
}

// An edit can fail by returning false, by being an empty function or by throwing. In all three
// cases the snapshot, the counter and the file must stay as they were.
TEST_F(MidiStore, RefusedOrBrokenEditsChangeNothing) {
    ASSERT_TRUE(store.edit(assignTo(cc(1), knob(10)), nullptr));
    const std::string before = readFile(file);
    const auto generation = store.generation();
    struct Case {
        const char* label;
        MidiMapStore::EditFunction function;
        const char* message;
    };
    const Case cases[] = {
        {"refused", assignTo(cc(200), knob(11)), "not a MIDI controller number"},
        {"empty function", MidiMapStore::EditFunction{}, "MIDI mapping edit failed"},
        {"throws after changing the copy",
         [](Map& map, std::string*) -> bool {
             // Clearing before the throw shows that the function works on a copy: had it been
             // given the live map, the snapshot below would be empty.
             map.mappings.clear();
             throw std::runtime_error("boom");
         },
         "MIDI mapping edit failed"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(store.edit(c.function, &error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        // Runs the same failure again without an error string, since callers may pass null.
        EXPECT_FALSE(store.edit(c.function, nullptr)) << c.label;
        EXPECT_EQ(store.generation(), generation) << c.label;
        EXPECT_EQ(store.snapshot().mappings.size(), 1u) << c.label;
        EXPECT_EQ(readFile(file), before) << c.label;
    }
}

// When saving fails, edit still returns true and the new mapping is live; the failure shows only
// in the error text. A caller who needs the map on disk must therefore look at the error as well
// as the result.
TEST(MidiStoreSave, FailedWritesStillChangeTheLiveMap) {
    TempDir dir;
    // A regular file used as a parent directory, so nothing can be created beneath it.
    const fs::path blocker = dir.write("plain-file", "x");
    // A directory with something in it stands at the target path itself, so a file cannot take its
    // place.
    fs::create_directories(dir / "occupied" / "inner");
    TempDir home;
    struct Case {
        const char* label;
        std::optional<std::string> variable;
        bool hasHome;
        // Just the start of the message is compared, because more text may follow it.
        std::string prefix;
    };
    const Case cases[] = {
        {"cannot write", (blocker / "m.veshmidimap").string(), true, "cannot write " + (blocker / "m.veshmidimap").string()},
        {"cannot replace", (dir / "occupied").string(), true, "cannot replace " + (dir / "occupied").string()},
        {"no Documents", std::nullopt, false, "no MIDI mapping file (Documents not found)"},
    };
    for (const auto& c : cases) {
        ScopedEnv homeEnv("HOME", c.hasHome ? std::optional(home.path().string()) : std::nullopt);
        ScopedEnv var("VESH_MIDI_FILE", c.variable);
        MidiMapStore store;
        std::string error;
        EXPECT_TRUE(store.edit(assignTo(cc(4), knob(5)), &error)) << c.label;
        EXPECT_EQ(error.substr(0, c.prefix.size()), c.prefix) << c.label << ": " << error;
        EXPECT_EQ(store.snapshot().mappings.size(), 1u) << c.label;
        // Same count as for a successful save: 1 at the start, 2 for the load, 3 for the edit.
        EXPECT_EQ(store.generation(), 3u) << c.label;
        // A failed save must neither block the next edit nor lose the earlier one, so both
        // mappings are there afterwards.
        EXPECT_TRUE(store.edit(assignTo(cc(5), knob(6)), nullptr)) << c.label;
        EXPECT_EQ(store.snapshot().mappings.size(), 2u) << c.label;
    }
    EXPECT_EQ(readFile(blocker), "x");
    EXPECT_TRUE(fs::is_directory(dir / "occupied" / "inner"));
}

TEST(MidiStorePath, UnusableVariableFallsBackToDocuments) {
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    // Points at a directory that does not exist, so the desktop settings of whoever runs the test
    // cannot move the Documents folder.
    ScopedEnv config("XDG_CONFIG_HOME", (home / "none").string());
    const fs::path expected = home / "Documents" / "OlvarenVesh" / "midi" / "mapping.veshmidimap";
    // The two unusable values are an empty string and a path of 4096 characters (a slash and 4095
    // letters).
    for (const std::string& value : {std::string(), "/" + std::string(4095, 'm')}) {
        ScopedEnv var("VESH_MIDI_FILE", value);
        MidiMapStore store;
        ASSERT_TRUE(store.edit(assignTo(cc(1), knob(1)), nullptr));
        EXPECT_EQ(store.currentPath(), expected) << value.size();
        EXPECT_TRUE(fs::exists(expected)) << value.size();
        // Without this the second round would find the first round's file, and its exists check
        // would prove nothing.
        fs::remove(expected);
    }
}

TEST_F(MidiStore, FileThatDoesNotReadAsAMapIsSetAsideAtTheFirstEdit) {
    struct Case {
        const char* label;
        std::string content;
    };
    // Cut-off JSON, valid JSON of another format, and a valid map followed by 16777216 spaces.
    // Nothing but its size speaks against the last one, which is just over the limit.
    const Case cases[] = {
        {"syntax error", R"({"format": "olvarenvesh.midimap", "mappings": [)"},
        {"another format", R"({"format": "something.else", "mappings": []})"},
        {"over 16 MiB", R"({"format": "olvarenvesh.midimap"})" + std::string(k16MiB, ' ')},
    };
    const fs::path bad = dir / "midi" / "mapping.veshmidimap.bad";
    // An earlier copy is there: this one goes beside it.
    const fs::path copy = dir / "midi" / "mapping.veshmidimap.bad-2";
    for (const auto& c : cases) {
        // A new store for each case, because setting aside belongs to a store's first save.
        MidiMapStore fresh;
        dir.write("midi/mapping.veshmidimap.bad", "older");
        dir.write("midi/mapping.veshmidimap", c.content);
        fresh.refresh();
        EXPECT_EQ(readFile(file), c.content) << c.label << ": reading moves nothing";
        ASSERT_TRUE(fresh.edit(assignTo(cc(9), knob(99)), nullptr)) << c.label;
        EXPECT_EQ(readFile(bad), "older") << c.label;
        EXPECT_EQ(readFile(copy), c.content) << c.label;
        const Map saved = [&] {
            Map m;
            loadMidiMapFile(file, m);
            return m;
        }();
        ASSERT_EQ(saved.mappings.size(), 1u) << c.label;
        EXPECT_EQ(saved.mappings[0].param, 99u) << c.label;

        // Only the first save sets aside: later saves replace our own file.
        ASSERT_TRUE(fresh.edit(assignTo(cc(10), knob(98)), nullptr)) << c.label;
        EXPECT_EQ(readFile(copy), c.content) << c.label;
        EXPECT_FALSE(fs::exists(dir / "midi" / "mapping.veshmidimap.bad-3")) << c.label;
        // Frees the name, so the next case gets bad-2 again and not bad-3.
        fs::remove(copy);
    }
}

// The odd entry is first in the file but last after saving: previous, CC 5, CC 6, odd. The second
// edit shows that it is carried along once per save and neither lost nor doubled.
TEST_F(MidiStore, UnreadableEntriesStayAtTheEndThroughEdits) {
    const json odd = json::parse(R"({"cc": 3, "aftertouch": true, "target": "next"})");
    dir.write("midi/mapping.veshmidimap",
              json{{"format", "olvarenvesh.midimap"}, {"mappings", json::array({odd, {{"cc", 4}, {"target", "previous"}}})}}
                  .dump());
    ASSERT_TRUE(store.edit(assignTo(cc(5), recall(1)), nullptr));
    ASSERT_TRUE(store.edit(assignTo(cc(6), recall(2)), nullptr));
    const json doc = fileDocument();
    ASSERT_EQ(doc["mappings"].size(), 4u);
    EXPECT_EQ(doc["mappings"][3], odd);
    EXPECT_FALSE(fs::exists(dir / "midi" / "mapping.veshmidimap.bad")) << "a map with a bad entry is still a map";
}

// Thread t uses channel t + 1 and parameters from 100 * t, so no two edits share a source or
// target. If one of the 32 mappings is missing, an edit was lost.
TEST_F(MidiStore, ConcurrentEditsAllLand) {
    constexpr int kThreads = 4, kEach = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                store.edit(assignTo(cc(i, t + 1), knob(static_cast<unsigned>(100 * t + i))), nullptr);
                store.snapshot();
                store.refresh();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(store.snapshot().mappings.size(), static_cast<size_t>(kThreads * kEach));
    // One step for the load and one for each edit gives 34; the refreshes in between must add
    // none.
    EXPECT_EQ(store.generation(), 2u + kThreads * kEach);
    Map saved;
    ASSERT_TRUE(loadMidiMapFile(file, saved));
    EXPECT_EQ(saved.mappings.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(MidiStoreGlobal, OneStorePerProcess) {
    // Controllers run on several threads; they must all reach the same store.
    const OlvarenVesh::MidiMapStore* seenElsewhere = nullptr;
    // The join makes the plain pointer safe to read afterwards. A store per thread would give a
    // different address here.
    std::thread([&] { seenElsewhere = &midiMapStore(); }).join();
    EXPECT_EQ(seenElsewhere, &midiMapStore());
}

}  // namespace
