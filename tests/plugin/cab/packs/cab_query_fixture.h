#pragma once

// The one IR folder that the loaded-pack tests query, written once per
// process: the pack cache lives for the process, so a pack that grows after
// its first request ("Late") must be the same folder's in every suite.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/plugin/cab/packs/cab_pack_fixture.h"
#include "tests/support/scoped_env.h"

namespace vesh::test {

// Names of the default template with speaker S, cab c and size s.
inline std::string cabWav(const std::string& position, const std::string& mic, const std::string& offset,
                          const std::string& distance, const std::string& preamp) {
    return "S " + position + " c s " + mic + " " + offset + "in " + distance + "in " + preamp + ".wav";
}

inline std::string packJsonText(int code, const std::string& name, const std::string& extra = "") {
    return R"({"format": "olvaren-cab-pack", "code": )" + std::to_string(code) + R"(, "name": ")" + name + "\"" +
           extra + "}";
}

// Codes: 0 Main (aliases Crunch -> Drive), 2 Other (names end in "Take"),
// 3 Empty (no matching names), 4 Dots (a legacy name with a dotted number),
// 10 Late (grows after its first request), 11 Legacy (sparse legacy grid).
inline const std::filesystem::path& cabQueryIrFolder() {
    static const TempDir dir;
    static const bool written = [] {
        dir.write("mic_position/mics.json", R"({"mics": [
            {"token": "MK7", "name": "Mark 7", "formerly": ["OLD7"]},
            {"token": "R1", "name": "Ribbon One", "formerly": ["old7", "R-1"]}]})");
        dir.write("mic_position/a_main/pack.json", packJsonText(0, "Main", R"(, "preamp_aliases": {"Crunch": "Drive"})"));
        touchFiles(dir, "mic_position/a_main",
                   {cabWav("Cap", "MK7", "0", "2", "Clean"), cabWav("Cap", "MK7", "1", "2", "Clean"),
                    cabWav("Cap", "MK7", "0", "4", "Clean"), cabWav("Cap", "MK7", "2", "4", "Clean"),
                    cabWav("Cap", "MK7", "0", "2", "Lead"), cabWav("Cap", "R1", "0", "2", "Drive"),
                    cabWav("Cap", "R1", "0", "2", "Crunch"), cabWav("Cap", "R1", "1", "2", "Crunch"),
                    cabWav("Cone", "MK7", "0", "2", "Clean")});
        dir.write("mic_position/b_other/pack.json",
                  packJsonText(2, "Other",
                               R"(, "file_name": "{speaker} {position} {cab} {size} {mic} {offset}in {distance}in {preamp}Take")"));
        touchFiles(dir, "mic_position/b_other", {cabWav("Cap", "MK7", "0", "1", "CleanTake"),
                                                 cabWav("Edge", "MK7", "0", "1", "Lead")});
        dir.write("mic_position/c_empty/pack.json", packJsonText(3, "Empty"));
        touchFiles(dir, "mic_position/c_empty", {"notes.txt", "bad name.wav"});
        dir.write("mic_position/d_dots/pack.json", packJsonText(4, "Dots"));
        touchFiles(dir, "mic_position/d_dots", {cabWav("Cap", "M", "0", "1", "Clean"), cabWav("Cap", "M", "...", "1", "Clean")});
        dir.write("mic_position/e_late/pack.json", packJsonText(10, "Late"));
        touchFiles(dir, "mic_position/e_late", {cabWav("Cap", "M", "0", "1", "Clean")});
        dir.write("mic_position/f_legacy/pack.json", packJsonText(11, "Legacy"));
        touchFiles(dir, "mic_position/f_legacy",
                   {cabWav("Cap", "M", "3", "2", "Clean"), cabWav("Cap", "M", "2", "3", "Clean"),
                    cabWav("Cap", "M", "2", "1", "Clean"), cabWav("Edge", "M", "2", "2", "Clean"),
                    cabWav("Edge", "M", "1", "1", "Clean"), cabWav("Edge", "M", "3", "3", "Clean"),
                    cabWav("Top", "M", "1", "1", "Clean"), cabWav("Top", "M", "3", "3", "OA30 Clean")});
        return true;
    }();
    (void)written;
    return dir.path();
}

// Base of the suites that query loaded packs.
class CabQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env() = std::make_unique<ScopedEnv>("VESH_IR_DIR", cabQueryIrFolder().string());
    }
    static void TearDownTestSuite() { env().reset(); }

private:
    static std::unique_ptr<ScopedEnv>& env() {
        static std::unique_ptr<ScopedEnv> e;
        return e;
    }
};

}  // namespace vesh::test
