// The make-ir-pack program, run into a folder of the test's own: what it
// writes (the bundle's IR folder) lists as the library writer's folder does.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/cab/packs/cab_catalogue.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tools/make-ir-pack/ir_pack_writer.h"

namespace {

namespace fs = std::filesystem;
using vesh::test::TempDir;

std::vector<int32_t> codes(const vesh::dsp::CabCatalogue& c) {
    std::vector<int32_t> out;
    for (const auto& p : c.packs) out.push_back(p.code);
    return out;
}

TEST(MakeIrPackProgram, WritesAFolderThatListsWithoutWarnings) {
    TempDir dir;
    const fs::path out = dir / "ir";
    const auto run = vesh::test::runTool(dir, "make-ir-pack", {"--out", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The files the build declares as the program's output.
    ASSERT_TRUE(fs::is_regular_file(out / "mic_position" / "mics.json"));
    for (const char* pack : {"closed_4x12", "open_1x12"})
        EXPECT_TRUE(fs::is_regular_file(out / "mic_position" / pack / "pack.json")) << pack;
    for (const char* synth : {"modern_4x12.wav", "vintage_2x12.wav", "small_combo.wav"})
        EXPECT_TRUE(fs::is_regular_file(out / "synth" / synth)) << synth;

    const auto listed = vesh::dsp::buildCabCatalogue(out);
    EXPECT_TRUE(listed.warnings.empty()) << listed.warnings.front();
    TempDir reference;
    std::string error;
    ASSERT_TRUE(vesh::irpack::writeDemoIrFolder(reference.path(), 48000, error)) << error;
    EXPECT_EQ(codes(listed), codes(vesh::dsp::buildCabCatalogue(reference.path())));
}

}  // namespace
