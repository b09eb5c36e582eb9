/*
 * Checks how a reference to a capture or impulse response file is hashed, stored as JSON, made
 * from a file and found again later. The resolution tests build a throwaway library folder, point
 * VESH_LIBRARY_DIR at it, and then call makeFileRef or resolveFileRef on files they wrote there.
 * Resolution reports both the path and how it was found, so a test can tell a hit by stored path
 * from one by library position, name or content. The limits on hashed size and walked entries are
 * tested on both sides of the boundary.
 */
#include "plugin/library/file_ref.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plugin/amp/package/blake2b.h"
#include "tests/plugin/library/bulk_tree.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

TEST(FileRef, ContentHashVectors) {
    EXPECT_EQ(contentHash("abc", 3), "b2:ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1");
    EXPECT_EQ(contentHash("", 0), "b2:786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419");
    TempDir dir;
    EXPECT_EQ(fileContentHash(dir.write("a.nam", "abc")), contentHash("abc", 3));
    // A file that cannot be read gives an empty string, which differs from the hash of an empty
    // file above.
    EXPECT_EQ(fileContentHash(dir / "missing.nam"), "");
}

// The digest of n zero bytes, fed in pieces so the test holds no big buffer.
std::string hashOfZeros(std::uint64_t n) {
    const std::vector<char> zeros(1 << 20, 0);
    OlvarenVesh::veshamp::Blake2bState state;
    OlvarenVesh::veshamp::blake2bInit(state);
    // The final piece is cut to what is left, so n need not be a multiple of 1 MiB. For 1073741824
    // bytes the loop runs exactly 1024 times.
    for (std::uint64_t done = 0; done < n; done += zeros.size())
        OlvarenVesh::veshamp::blake2bUpdate(state, zeros.data(), std::min<std::uint64_t>(zeros.size(), n - done));
    // The full digest has more hex digits than a stored hash, which keeps the first 64, that is 32
    // bytes, after the "b2:" prefix.
    return "b2:" + OlvarenVesh::veshamp::blake2bFinalHex(state).substr(0, 64);
}

TEST(FileRef, FileHashUpToOneGibibyte) {
    TempDir dir;
    const auto file = dir.write("big.wav", "");
    ASSERT_EQ(::truncate(file.c_str(), 1073741824), 0);  // sparse
    EXPECT_EQ(fileContentHash(file), hashOfZeros(1073741824));
    // One byte above the limit gives no hash at all, not the hash of a shortened file.
    ASSERT_EQ(::truncate(file.c_str(), 1073741825), 0);
    EXPECT_EQ(fileContentHash(file), "");
    fs::create_directory(dir / "folder.wav");
    EXPECT_EQ(fileContentHash(dir / "folder.wav"), "");
}

TEST(FileRef, JsonForm) {
    const auto empty = fileRefToJson(FileRef{});
    // An unset reference writes size -1 for unknown and leaves out the sample_rate and
    // arbitrary_rate keys, so a reader must treat both as optional.
    EXPECT_EQ(empty.dump(), R"({"hash":"","name":"","path":"","rel":"","size":-1})");

    FileRef full{"/a/b.nam", "x/b.nam", "b2:00", "b.nam", 12, 44100.0, true};
    const auto back = fileRefFromJson(fileRefToJson(full));
    EXPECT_EQ(back.path, full.path);
    EXPECT_EQ(back.rel, full.rel);
    EXPECT_EQ(back.hash, full.hash);
    EXPECT_EQ(back.name, full.name);
    EXPECT_EQ(back.size, 12);
    EXPECT_EQ(back.sample_rate, 44100.0);
    EXPECT_TRUE(back.arbitrary_rate);

    struct Case {
        const char* text;
        std::int64_t size;
        double rate;
        const char* rel;
    };
    // A field of the wrong type falls back to its default without spoiling the others: the
    // fractional size 12.5 becomes -1 while the rate beside it is kept. A rel with a ".." element,
    // a backslash, a drive letter or a leading slash is dropped, but "..x" is an ordinary folder
    // name. An array in place of the object gives a default reference.
    const Case cases[] = {
        {R"({"size":12.5,"sample_rate":44100})", -1, 44100.0, ""},
        {R"({"size":"12","sample_rate":"x","rel":"a/../b.nam"})", -1, 0.0, ""},
        {R"({"rel":"a\\b.nam"})", -1, 0.0, ""},
        {R"({"rel":"c:/b.nam"})", -1, 0.0, ""},
        {R"({"rel":"/b.nam"})", -1, 0.0, ""},
        {R"({"rel":"./..x/b.nam","size":7})", 7, 0.0, "./..x/b.nam"},
        {R"({"path":5,"name":[],"arbitrary_rate":1})", -1, 0.0, ""},
        {R"([1,2])", -1, 0.0, ""},
    };
    for (const auto& c : cases) {
        const auto ref = fileRefFromJson(nlohmann::json::parse(c.text));
        EXPECT_EQ(ref.size, c.size) << c.text;
        EXPECT_EQ(ref.sample_rate, c.rate) << c.text;
        EXPECT_EQ(ref.rel, c.rel) << c.text;
        EXPECT_EQ(ref.path, "") << c.text;
        EXPECT_FALSE(ref.arbitrary_rate) << c.text;
    }
}

TEST(FileRef, RelativeInside) {
    EXPECT_EQ(relativeInside("/lib", "/lib/a/b.nam"), "a/b.nam");
    // The folder itself gives the same empty answer as a path outside it, so callers cannot tell
    // the two apart.
    EXPECT_EQ(relativeInside("/lib", "/lib"), "");
    EXPECT_EQ(relativeInside("/lib", "/other/b.nam"), "");
    EXPECT_EQ(relativeInside("/lib", "/lib/..b.nam"), "");  // begins with two dots
    EXPECT_EQ(relativeInside("/lib", "relative/b.nam"), "");
}

class FileRefResolution : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in the order declared, and this one reads dir, so dir has to stay
    // above it.
    ScopedEnv library{"VESH_LIBRARY_DIR", dir.path().string()};
    fs::path captures = dir / "Captures";
};

TEST_F(FileRefResolution, MakeInsideTheLibrary) {
    const auto file = dir.write("Captures/amps/Lead.nam", "lead");
    const auto ref = makeFileRef(kLibraryCaptures, file, true);
    EXPECT_EQ(ref.rel, "amps/Lead.nam");
    EXPECT_EQ(ref.name, "Lead.nam");
    EXPECT_EQ(ref.size, 4);
    EXPECT_EQ(ref.hash, contentHash("lead", 4));
    // The last argument decides whether the content is read for a hash; rel, name and size are
    // filled either way.
    EXPECT_EQ(makeFileRef(kLibraryCaptures, file, false).hash, "");

    const auto outside = makeFileRef(kLibraryIrs, file, false);  // not below IRs
    EXPECT_EQ(outside.rel, "");
    // Size -1 marks a file that was not there, even when a hash was asked for.
    EXPECT_EQ(makeFileRef(kLibraryCaptures, dir / "none.nam", true).size, -1);

    // The absolute path keeps links as they are; "." elements go.
    fs::create_directory_symlink(captures / "amps", dir / "link");
    const auto viaLink = makeFileRef(kLibraryCaptures, dir / "link" / "." / "Lead.nam", false);
    EXPECT_EQ(viaLink.path, (dir / "link" / "Lead.nam").string());
    EXPECT_EQ(viaLink.rel, "amps/Lead.nam");  // rel comes from the resolved file
    EXPECT_EQ(viaLink.size, 4);
}

TEST_F(FileRefResolution, EachWayOfFindingAFile) {
    const auto moved = dir.write("Captures/new/Crunch.nam", "crunch");
    // Eight bytes against the six of "crunch", so a stored size or hash separates the two files.
    dir.write("Captures/other/crunch.NAM", "crunchy!");  // same name, other size
    dir.write("Captures/renamed.nam", "hashed");
    dir.write("Captures/hashed.nam", "HASHED");  // the stored name, other content
    const auto existing = dir.write("elsewhere/x.nam", "x");

    struct Case {
        const char* label;
        FileRef ref;
        const char* how;
        fs::path expected;
    };
    // The ways are tried in the order path, library, name, hash. An existing stored path wins even
    // when its size and hash disagree, as the 99 bytes of the first case show. In the third case
    // rel leads to "crunchy!", whose content does not match, so the name walk goes on to the moved
    // file. In the renamed case "HASHED" has the right name and size but another hash, so the
    // search ends at renamed.nam.
    const Case cases[] = {
        {"stored path", {existing.string(), "", "b2:changed", "x.nam", 99}, "path", existing},
        {"library rel", {"/gone/Crunch.nam", "new/Crunch.nam", contentHash("crunch", 6), "Crunch.nam", 6}, "library", moved},
        {"rel with other content falls to the name walk",
         {"/gone/Crunch.nam", "other/crunch.NAM", contentHash("crunch", 6), "Crunch.nam", 6}, "name", moved},
        {"name, case of ASCII ignored", {"/gone/CRUNCH.NAM", "", "", "CRUNCH.NAM", 6}, "name", moved},
        {"renamed, same size and hash", {"/gone/hashed.nam", "", contentHash("hashed", 6), "hashed.nam", 6}, "hash",
         captures / "renamed.nam"},
        {"hash without size collects nothing", {"/gone/lost.nam", "", contentHash("hashed", 6), "lost.nam", -1}, "", {}},
        {"nothing", {"/gone/none.nam", "", "", "none.nam", 3}, "", {}},
    };
    for (const auto& c : cases) {
        const auto found = resolveFileRef(kLibraryCaptures, c.ref);
        EXPECT_EQ(found.how, c.how) << c.label;
        EXPECT_EQ(fs::path(found.path), c.expected) << c.label;
    }
}

TEST_F(FileRefResolution, NameWithoutHashTakesTheFirstInWalkOrder) {
    dir.write("Captures/a/Tone.nam", "12345");
    dir.write("Captures/b/TONE.nam", "1234567");
    dir.write("Captures/c/tone.NAM", "123");
    fs::path first;
    // Directory order depends on the file system, so the expected file is taken from a real walk
    // and not assumed to be the one in folder a.
    for (const auto& entry : fs::recursive_directory_iterator(captures))
        if (entry.is_regular_file()) {
            first = entry.path();
            break;
        }
    // None of the files has 2 bytes (they have 5, 7 and 3), so size cannot decide and the first
    // name match is taken.
    const auto found = resolveFileRef(kLibraryCaptures, {"/gone/Tone.nam", "", "", "Tone.nam", 2});
    EXPECT_EQ(found.how, "name");
    EXPECT_EQ(fs::path(found.path), first);
    // A stored size that one of them has picks that one.
    EXPECT_EQ(fs::path(resolveFileRef(kLibraryCaptures, {"/gone/Tone.nam", "", "", "Tone.nam", 3}).path),
              captures / "c" / "tone.NAM");
}

TEST_F(FileRefResolution, WalkLooksAtFiftyThousandEntries) {
    // Depth first: "fill" (1), its files, then the later folder and the target.
    vesh::test::makeEmptyFiles(captures / "fill", 49997, "f");
    // The count is 1 for "fill", 49997 for its files, 1 for this folder and 1 for the target,
    // 50000 together. This holds only if the folder is listed after "fill".
    const auto later = vesh::test::makeFolderListedAfter(captures, "fill");
    const auto target = dir.write(fs::relative(later / "Moved.nam", dir.path()), "m");
    const FileRef ref{"/gone/Moved.nam", "", "", "Moved.nam", 1};
    EXPECT_EQ(fs::path(resolveFileRef(kLibraryCaptures, ref).path), target);  // the 50000th entry
    vesh::test::makeEmptyFiles(captures / "fill", 1, "extra");
    EXPECT_EQ(resolveFileRef(kLibraryCaptures, ref).how, "");  // the 50001st
}

TEST(FileRefResolutionWithoutLibrary, OnlyTheStoredPathCounts) {
    TempDir dir;
    ScopedEnv library{"VESH_LIBRARY_DIR", ""};
    ScopedEnv home{"HOME", ""};
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", ""};
    const auto file = dir.write("a.nam", "a");
    // The stored path is tried before anything that needs a library folder, so it still resolves
    // here.
    EXPECT_EQ(resolveFileRef(kLibraryCaptures, {file.string(), "", "", "a.nam", 1}).how, "path");
}

}  // namespace
