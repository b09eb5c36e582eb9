// The built command-line programs, run as child processes: --help, errors,
// and options before or after the positional arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fifo_file.h"
#include "tests/support/seeded_values.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tools/common/mono_wav.h"

namespace {

using vesh::test::runTool;
using vesh::test::TempDir;
using vesh::test::ToolRun;

// A three-tap Linear capture at 48000 Hz and a short noise WAV at that rate.
class ToolOptions : public ::testing::Test {
protected:
    void SetUp() override {
        model = dir.write("tap.nam", R"({"version": "0.5.4", "architecture": "Linear", "sample_rate": 48000,
            "config": {"receptive_field": 3, "bias": false}, "weights": [0.5, 0.25, 0.125]})").string();
        input = (dir / "in.wav").string();
        std::string error;
        ASSERT_TRUE(vesh::tools::writeMono(input, {vesh::test::noise(3000, 17), 48000}, &error)) << error;
    }

    TempDir dir;
    std::string model, input;
};

TEST_F(ToolOptions, HelpGoesToStdoutAndExitsZero) {
    for (const char* tool : {"nam-render", "vesh-render", "vesh-pack", "vesh-info", "make-amp-model"}) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(tool) + " " + flag);
            const ToolRun r = runTool(dir, tool, {flag});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.rfind("usage: " + std::string(tool), 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST_F(ToolOptions, CommandLineErrorsGoToStderrAndExitTwo) {
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        std::string message;
    };
    const std::string out = (dir / "never.wav").string();
    const Case cases[] = {
        {"nam-render", {}, "nam-render: expected MODEL.nam IN.wav OUT.wav"},
        {"nam-render", {model, input}, "nam-render: expected MODEL.nam IN.wav OUT.wav"},
        {"nam-render", {model, input, out, "--bogus"}, "nam-render: unknown option --bogus"},
        {"nam-render", {model, input, out, "--block"}, "nam-render: --block needs a value"},
        {"nam-render", {"--block", "0", model, input, out}, "nam-render: --block needs an integer from 1 to 65536"},
        {"nam-render", {model, input, out, "--size", "2"}, "nam-render: --size needs a number from 0 to 1"},
        {"vesh-render", {input}, "vesh-render: expected IN.wav OUT.wav"},
        {"vesh-render", {"--quality", "best", input, out}, "vesh-render: --quality is eco or hq"},
        {"vesh-render", {input, out, "--amp", "a.nam"}, "vesh-render: --amp needs 2 values"},
        {"vesh-pack", {}, "vesh-pack: no command given"},
        {"vesh-pack", {"pack"}, "vesh-pack: unknown command 'pack'"},
        {"vesh-pack", {"build", "out.veshamp"}, "vesh-pack: build needs --manifest and --models"},
        {"vesh-pack", {"verify"}, "vesh-pack: expected one file"},
        {"vesh-info", {"extra"}, "vesh-info: unexpected argument 'extra'"},
        {"make-amp-model", {"--topology", "huge"}, "make-amp-model: unknown topology 'huge'"},
        {"make-amp-model", {}, "make-amp-model: --channel-id or --demo is needed"},
    };
    for (const auto& c : cases) {
        std::string line = c.tool;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const ToolRun r = runTool(dir, c.tool, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << "the usage follows the message";
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ToolOptions, NamRenderOptionsInEitherPositionGiveTheSameFile) {
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
    };
    const Case cases[] = {
        {"raw, block 64", {"--raw", "--block", "64"}, {"--raw", "--block", "64"}},
        {"capture model, block 37", {"--block", "37"}, {"--block", "37"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = (dir / "first.wav").string(), second = (dir / "second.wav").string(),
                          middle = (dir / "middle.wav").string();
        std::vector<std::string> optionsFirst = c.before;
        optionsFirst.insert(optionsFirst.end(), {model, input, first});
        std::vector<std::string> optionsLast = {model, input, second};
        optionsLast.insert(optionsLast.end(), c.after.begin(), c.after.end());
        std::vector<std::string> optionsBetween = {model, input};
        optionsBetween.insert(optionsBetween.end(), c.after.begin(), c.after.end());
        optionsBetween.push_back(middle);
        for (const auto* args : {&optionsFirst, &optionsLast, &optionsBetween}) {
            const ToolRun r = runTool(dir, "nam-render", *args);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        // The audio, not the whole files: a writer may stamp its chunks with
        // the time.
        const auto audioOf = [](const std::string& path) {
            vesh::tools::MonoAudio audio;
            std::string error;
            EXPECT_TRUE(vesh::tools::readMono(path, &audio, &error)) << path << ": " << error;
            return audio;
        };
        const auto a = audioOf(first);
        EXPECT_EQ(a.samples.size(), 3000u) << "one output sample per input sample";
        for (const std::string& other : {second, middle}) {
            const auto b = audioOf(other);
            EXPECT_EQ(b.sampleRate, a.sampleRate) << other;
            EXPECT_EQ(b.samples, a.samples) << other;
        }
    }
}

TEST_F(ToolOptions, PackVerifyRefusesWhatIsNotARegularFile) {
    const vesh::test::FifoFile fifo(dir / "fifo.veshamp");
    std::filesystem::create_directories(dir / "folder.veshamp");
    for (const auto& path : {fifo.path(), dir / "folder.veshamp"}) {
        SCOPED_TRACE(path.string());
        const ToolRun r = runTool(dir, "vesh-pack", {"verify", path.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("verdict:      REFUSED: not a regular file: " + path.string()), std::string::npos) << r.out;
    }
}

}  // namespace
