/*
 * Covers the MIDI map on disk: finding its path, telling apart what a file held, saving through a
 * temporary file, and moving an unusable file aside. Saving and loading are checked against each
 * other, and failures are checked by what is left in the folder as well as by the result. Each
 * test works in its own temporary folder. Two of them also change state of the whole process,
 * environment variables or the file size limit, so they must not run beside other tests in one
 * process.
 */
#include "plugin/midi/midi_map_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <string>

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

// Gives names only, hidden files included, so a leftover temporary file would show. The order of a
// directory listing is unspecified, so compare the result only with a single name, or sort it
// first.
std::vector<fs::path> entriesOf(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename());
    return found;
}

TEST(MidiMapFile, PathFromVariableOrDocuments) {
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    // A folder that does not exist keeps the desktop settings of the machine from moving Documents
    // elsewhere.
    ScopedEnv config("XDG_CONFIG_HOME", (home / "no-config").string());
    const fs::path inDocuments = home / "Documents" / "OlvarenVesh" / "midi" / "mapping.veshmidimap";
    struct Case {
        const char* label;
        std::optional<std::string> variable;
        fs::path expected;
    };
    // The slash counts: 1 + 4094 gives 4095 characters, the longest value accepted. One more and
    // the variable is ignored as a whole, not cut, and the path falls back to Documents as it does
    // for an empty or unset variable.
    const Case cases[] = {
        {"variable", std::string("/x/m.veshmidimap"), "/x/m.veshmidimap"},
        {"4095 characters", "/" + std::string(4094, 'a'), "/" + std::string(4094, 'a')},
        {"4096 characters", "/" + std::string(4095, 'a'), inDocuments},
        {"empty", std::string(), inDocuments},
        {"unset", std::nullopt, inDocuments},
    };
    for (const auto& c : cases) {
        ScopedEnv var("VESH_MIDI_FILE", c.variable);
        EXPECT_EQ(midiMapFilePath(), c.expected) << c.label;
    }
    // With neither a home folder nor the variable there is no place to fall back to, and the
    // result is an empty path.
    ScopedEnv noHome("HOME", std::nullopt);
    ScopedEnv var("VESH_MIDI_FILE", std::nullopt);
    EXPECT_TRUE(midiMapFilePath().empty());
}

TEST(MidiMapFile, LoadTellsWhatTheFileHeld) {
    TempDir dir;
    const std::string good = R"({"format": "olvarenvesh.midimap", "mappings": [{"cc": 1, "target": "next"}]})";
    struct Case {
        const char* label;
        std::optional<std::string> content;
        MidiMapFileRead read;
        bool loaded;
        size_t mappings;
    };
    // Two answers are compared: the kind of content and whether loading succeeded. A foreign
    // document still loads, as an empty map, while a missing or unreadable file does not. The
    // syntax error row lacks just the closing brace. The padding brings the file to exactly
    // 16777216 bytes, which is still read, and one more space makes it unreadable.
    const Case cases[] = {
        {"a map", good, MidiMapFileRead::map, true, 1},
        {"missing", std::nullopt, MidiMapFileRead::absent, false, 0},
        {"syntax error", good.substr(0, good.size() - 1), MidiMapFileRead::unreadable, false, 0},
        {"comments are syntax errors", "// x\n" + good, MidiMapFileRead::unreadable, false, 0},
        {"empty file", std::string(), MidiMapFileRead::unreadable, false, 0},
        {"other format", R"({"format": "olvarenvesh.midimap2", "mappings": []})", MidiMapFileRead::foreign, true, 0},
        {"not an object", "[1]", MidiMapFileRead::foreign, true, 0},
        {"16 MiB with padding", good + std::string(k16MiB - good.size(), ' '), MidiMapFileRead::map,
         true, 1},
        {"one byte over 16 MiB", good + std::string(k16MiB - good.size() + 1, ' '),
         MidiMapFileRead::unreadable, false, 0},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "m.veshmidimap";
        // Clears the file of the previous row, so that the "missing" row really finds none.
        fs::remove(file);
        if (c.content) dir.write("m.veshmidimap", *c.content);
        Map map;
        // The map starts with a foreign version and one mapping, so a reader that left its output
        // alone on failure would be noticed.
        map.version = 9;
        map.assign(cc(3), knob(3), nullptr);
        EXPECT_EQ(readMidiMapFile(file, map), c.read) << c.label;
        EXPECT_EQ(map.mappings.size(), c.mappings) << c.label;
        // Set again because the first read may have reset it, and the second must do so on its
        // own.
        map.version = 9;
        EXPECT_EQ(loadMidiMapFile(file, map), c.loaded) << c.label;
        EXPECT_EQ(map.version, 1) << c.label << ": output reset";
        if (c.content) {
            EXPECT_EQ(readFile(file), *c.content) << c.label << ": reading never writes";
        }
    }
    Map map;
    EXPECT_FALSE(loadMidiMapFile("", map));
    EXPECT_EQ(readMidiMapFile(dir.path(), map), MidiMapFileRead::absent) << "a folder";
}

TEST(MidiMapFile, SaveWritesTheDocumentAtomically) {
    TempDir dir;
    // Neither parent folder exists yet, so saving has to create both.
    const fs::path file = dir / "deep" / "er" / "mapping.veshmidimap";
    Map map;
    map.assign(cc(1), knob(2), nullptr);
    // The minimum is rounded to millionths, 0.123457. The maximum becomes 100000 * 0.000001, which
    // in binary lies just below 0.1 and is therefore written as 0.09999999999999999.
    map.setResponse(knob(2), MidiResponse{0.1234567, 0.1, 1, 0.5}, nullptr);
    MidiMapping named = amp("Br\xC3\xBCte");
    // The byte FF cannot occur in UTF-8. Saving puts the replacement character, EF BF BD, in its
    // place instead of failing.
    named.name = "bad \xFF name";
    map.assign(cc(2), named, nullptr);
    std::string error = "untouched";
    ASSERT_TRUE(saveMidiMapFile(file, map, &error));
    EXPECT_EQ(error, "untouched");
    const std::string text = readFile(file);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n  \"format\": \"olvarenvesh.midimap\",\n  \"mappings\": ["), std::string::npos) << text;
    EXPECT_NE(text.find("\"min\": 0.123457"), std::string::npos) << text;
    EXPECT_NE(text.find("\"max\": 0.09999999999999999"), std::string::npos) << text;
    EXPECT_NE(text.find("Br\xC3\xBCte"), std::string::npos) << "UTF-8 written as it is";
    EXPECT_NE(text.find("bad \xEF\xBF\xBD name"), std::string::npos) << "invalid UTF-8 replaced";
    // The target is alone in its folder, so the temporary file is gone after a good save.
    EXPECT_EQ(entriesOf(file.parent_path()), std::vector<fs::path>{"mapping.veshmidimap"});

    Map back;
    ASSERT_TRUE(loadMidiMapFile(file, back));
    EXPECT_EQ(back.mappings.size(), 2u);
    EXPECT_EQ(back.mappings[0].response.min, 0.123457);
    // A stamp of 0 stands for no file, so a file that exists must give another value.
    EXPECT_NE(midiMapFileStamp(file), 0u);
    EXPECT_EQ(midiMapFileStamp(dir / "missing"), 0u);
    EXPECT_EQ(midiMapFileStamp(""), 0u);
}

TEST(MidiMapFile, SaveFailuresSayWhyAndLeaveNoTemporaryFile) {
    TempDir dir;
    const fs::path blocker = dir.write("plain-file", "x");
    fs::create_directories(dir / "folder" / "occupied");
    dir.write("folder/occupied/keep", "k");
    struct Case {
        const char* label;
        fs::path file;
        std::string prefix;
    };
    // The wording tells the stages apart: a parent that is a plain file stops the writing, while a
    // target that is a folder stops only the final replacement. Just the start of the message is
    // compared, and what follows is left open.
    const Case cases[] = {
        {"no path", "", "no MIDI mapping file (Documents not found)"},
        {"parent is a file", blocker / "mapping.veshmidimap", "cannot write " + (blocker / "mapping.veshmidimap").string()},
        {"target is a folder", dir / "folder" / "occupied", "cannot replace " + (dir / "folder" / "occupied").string()},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(saveMidiMapFile(c.file, Map{}, &error)) << c.label;
        EXPECT_EQ(error.substr(0, c.prefix.size()), c.prefix) << c.label;
        // The error text is optional, and a null pointer must not change the result.
        EXPECT_FALSE(saveMidiMapFile(c.file, Map{}, nullptr)) << c.label;
    }
    const std::vector<fs::path> expected{"occupied"};
    EXPECT_EQ(entriesOf(dir / "folder"), expected);
    EXPECT_EQ(readFile(blocker), "x");
}

// A temporary file that was created but could not be written in full (a
// full disk, here a file size limit) is removed again.
TEST(MidiMapFile, WriteCutShortRemovesTheTemporaryFile) {
    TempDir dir;
    const fs::path file = dir.write("mapping.veshmidimap", "old");
    Map map;
    MidiMapping big = amp("a");
    // 65536 characters make the document far larger than the 4096 bytes allowed below.
    big.name = std::string(64 * 1024, 'n');
    map.assign(cc(1), big, nullptr);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write call fails with an error that the code can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is kept and checked later. A failed assertion here would leave the test with the
    // small limit still in force for the rest of the process.
    const bool saved = saveMidiMapFile(file, map, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    // The dot after the target's path shows that the message names the temporary file, whose name
    // extends that of the target.
    EXPECT_EQ(error.rfind("cannot write " + file.string() + ".", 0), 0u) << error;
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<fs::path>{"mapping.veshmidimap"});
}

TEST(MidiMapFile, SetAsideKeepsEveryEarlierCopy) {
    TempDir dir;
    const fs::path file = dir / "mapping.veshmidimap";
    // Number 3 is taken beforehand. The first two copies become .bad and .bad-2, and the third
    // must skip to .bad-4 instead of overwriting it.
    dir.write("mapping.veshmidimap.bad-3", "a copy out of turn");
    const char* contents[] = {"{ first", "{ second", "{ third"};
    for (const char* content : contents) {
        dir.write("mapping.veshmidimap", content);
        ASSERT_TRUE(setAsideMidiMapFile(file, nullptr)) << content;
        EXPECT_FALSE(fs::exists(file)) << content;
    }
    EXPECT_EQ(readFile(dir / "mapping.veshmidimap.bad"), "{ first");
    EXPECT_EQ(readFile(dir / "mapping.veshmidimap.bad-2"), "{ second");
    EXPECT_EQ(readFile(dir / "mapping.veshmidimap.bad-3"), "a copy out of turn");
    EXPECT_EQ(readFile(dir / "mapping.veshmidimap.bad-4"), "{ third");
    // The file was moved away in the last round, and having nothing to move counts as success.
    EXPECT_TRUE(setAsideMidiMapFile(file, nullptr)) << "nothing left to keep";
}

}  // namespace
