// The same settings and input give the same samples: run after run, block
// size after block size, file after file.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/product/bundle_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tools/common/mono_wav.h"

namespace vesh::product {
namespace {

// make demo's settings: gate on, the first generated microphone pack, the
// output level it uses.
HostSetup demoSetup(int32 block) {
    HostSetup s;
    s.block = block;
    s.params = {{201, 1.0}, {401, 0.0}, {900, 0.33}};
    return s;
}

// Plucked notes with decaying harmonics and gaps, so gate, amp and cabinet
// all have something to do.
std::vector<float> phrase(double rate, double seconds) {
    std::vector<float> x(static_cast<std::size_t>(rate * seconds), 0.0f);
    const double notes[] = {82.41, 110.0, 146.83, 196.0};
    const auto noteLength = static_cast<std::size_t>(0.6 * rate);
    for (std::size_t start = 0, k = 0; start < x.size(); start += noteLength, ++k) {
        const double hz = notes[k % 4];
        for (std::size_t i = 0; i < noteLength * 3 / 4 && start + i < x.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            double v = 0.0;
            for (int h = 1; h <= 5; ++h) v += std::sin(2.0 * M_PI * hz * h * t) / h;
            x[start + i] = static_cast<float>(0.3 * std::exp(-3.0 * t) * v);
        }
    }
    return x;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(RepeatableRender, ThreeOfflineRunsOfTheDemoSettingsAreBitIdentical) {
    const std::vector<float> input = phrase(48000.0, 3.0);
    const Stereo first = render(demoSetup(512), input);
    ASSERT_FALSE(first.left.empty());
    for (int run = 2; run <= 3; ++run) {
        const Stereo again = render(demoSetup(512), input);
        EXPECT_TRUE(again == first) << "run " << run << ": left differs by " << maxDifference(again.left, first.left)
                                    << ", right by " << maxDifference(again.right, first.right);
    }
}

// Everything in the chain runs sample by sample or in sub-blocks of its own
// (see docs/repeatable-renders.md for what does depend on the block size),
// so a host's block size does not change the sound.
TEST(RepeatableRender, BlocksOf64And1024PlayTheSameSamples) {
    const std::vector<float> input = phrase(48000.0, 2.0);
    const Stereo small = render(demoSetup(64), input);
    const Stereo large = render(demoSetup(1024), input);
    ASSERT_FALSE(small.left.empty());
    EXPECT_TRUE(small == large) << "left differs by " << maxDifference(small.left, large.left) << ", right by "
                                << maxDifference(small.right, large.right);
}

// vesh-render writes equal files for equal audio: no time stamp in them.
TEST(RepeatableRender, VeshRenderWritesTheSameFileTwice) {
    vesh::test::TempDir dir;
    const std::string input = (dir / "in.wav").string();
    std::string error;
    ASSERT_TRUE(tools::writeMono(input, {phrase(44100.0, 1.0), 44100}, &error)) << error;
    std::string files[2];
    for (int run = 0; run < 2; ++run) {
        files[run] = (dir / ("out" + std::to_string(run) + ".wav")).string();
        const auto result = vesh::test::runTool(dir, "vesh-render",
                                                {"--plugin", bundlePath(), "--param", "201=1", "--param", "401=0",
                                                 "--param", "900=0.33", input, files[run]});
        ASSERT_EQ(result.status, 0) << result.err;
    }
    const std::string a = readBytes(files[0]);
    EXPECT_GT(a.size(), 44100u * 8);
    EXPECT_TRUE(a == readBytes(files[1]));
    EXPECT_EQ(a.find("PEAK"), std::string::npos);
}

}  // namespace
}  // namespace vesh::product
