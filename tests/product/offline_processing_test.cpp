// Offline (a host's export, vesh-render) every block plays what the
// settings ask for; in real time nothing waits for the background worker.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/product/bundle_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_captures.h"
#include "tests/support/tool_run.h"
#include "tools/common/mono_wav.h"

namespace vesh::product {
namespace {

using Steinberg::Vst::kOffline;
using Steinberg::Vst::kRealtime;

double rmsDb(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

// A preset whose one chain slot names the capture file.
std::string writeCapturePreset(const vesh::test::TempDir& dir, const std::string& capture) {
    const nlohmann::json preset = {
        {"schema", "vesh.preset/1"},
        {"name", "Capture"},
        {"sections", {{"chain", {{"slots", nlohmann::json::array({{{"capture", {{"path", capture}}}}})}}}}}};
    return dir.write("capture.json", preset.dump()).string();
}

// Twice the input, through the bridge-free path at 48 kHz.
std::string writeDoublingCapture(const vesh::test::TempDir& dir) {
    nlohmann::json doubling = vesh::test::identityWaveNet(48000.0);
    // The last weight is the head's scale.
    doubling["weights"].back() = 2.0;
    return dir.write("double.nam", doubling.dump()).string();
}

TEST(OfflineProcessing, APresetsCapturePlaysFromTheFirstBlock) {
    vesh::test::TempDir dir;
    HostSetup withCapture;
    withCapture.preset = writeCapturePreset(dir, writeDoublingCapture(dir));
    const std::vector<float> input = sine(220.0, 0.05f, 5 * 48000, 48000.0);
    const Stereo captured = render(withCapture, input);
    const Stereo plain = render(HostSetup{}, input);
    ASSERT_EQ(captured.left.size(), input.size());
    ASSERT_EQ(plain.left.size(), input.size());
    // The second half of the first block (past the onset) and the fifth
    // second: the capture changes both alike, so it played from the start.
    const double firstBlock = rmsDb(captured.left, 256, 512) - rmsDb(plain.left, 256, 512);
    const double fifthSecond = rmsDb(captured.left, 4 * 48000, 5 * 48000) - rmsDb(plain.left, 4 * 48000, 5 * 48000);
    EXPECT_GT(std::fabs(fifthSecond), 1.0) << "the capture is not heard at all";
    EXPECT_NEAR(firstBlock, fifthSecond, 0.2);
}

// A cabinet change in real time: the block that brings it plays the cabinet
// it had (the build waits for the worker), while offline the same block
// already plays the new one.
TEST(OfflineProcessing, ACabinetChangeWaitsForTheWorkerOnlyOffline) {
    const std::vector<float> input = sine(180.0, 0.2f, 512, 48000.0);
    for (const int mode : {kRealtime, kOffline}) {
        SCOPED_TRACE(mode == kOffline ? "offline" : "real time");
        HostSetup setup;
        setup.mode = mode;
        auto changed = openInstance(setup);
        auto kept = openInstance(setup);
        ASSERT_TRUE(changed && kept);
        for (int block = 0; block < 4; ++block) {
            play(*changed, input, setup.block);
            play(*kept, input, setup.block);
        }
        changed->inputChanges().add(401, 0, 0.0);
        const Stereo next = play(*changed, input, setup.block);
        const Stereo unchanged = play(*kept, input, setup.block);
        if (mode == kRealtime)
            EXPECT_TRUE(next == unchanged);
        else
            EXPECT_GT(maxDifference(next.left, unchanged.left), 1e-3f);
        changed->close();
        kept->close();
    }
}

// A capture that cannot load plays as in real time (the chain passes the
// signal on) and vesh-render says which.
TEST(OfflineProcessing, VeshRenderNamesACaptureThatDidNotLoad) {
    struct Case {
        const char* name;
        const char* content;  // null: the file does not exist
        const char* says;
    };
    const Case cases[] = {
        {"gone.nam", nullptr, "the file is missing"},
        {"broken.nam", "{\"version\": \"0.5.0\"", "broken.nam): not a .nam file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesh::test::TempDir dir;
        const std::string capture = (dir / c.name).string();
        if (c.content) dir.write(c.name, c.content);
        const std::string preset = writeCapturePreset(dir, capture);
        const std::string input = (dir / "in.wav").string();
        std::string error;
        ASSERT_TRUE(tools::writeMono(input, {sine(220.0, 0.1f, 4800, 48000.0), 48000}, &error)) << error;
        const auto run = vesh::test::runTool(
            dir, "vesh-render", {"--plugin", bundlePath(), "--preset", preset, input, (dir / "out.wav").string()});
        // A missing capture may already stop the preset load; either way the
        // user is told about the file.
        EXPECT_NE((run.err + run.out).find(c.says), std::string::npos) << run.out << run.err;
    }
}

}  // namespace
}  // namespace vesh::product
