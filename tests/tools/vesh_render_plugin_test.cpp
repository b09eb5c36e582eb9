// vesh-render --plugin: the built bundle played over a short fixture.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tools/common/mono_wav.h"

namespace {

using vesh::test::runTool;
using vesh::test::TempDir;

const std::string kBundle = std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3";

struct Stereo {
    int channels = 0, rate = 0;
    std::vector<float> frames;
};

Stereo readWav(const std::string& path) {
    Stereo s;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return s;
    s.channels = info.channels;
    s.rate = info.samplerate;
    s.frames.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, s.frames.data(), info.frames);
    sf_close(f);
    return s;
}

// RMS in dB of channel c over frames [from, to).
double rmsDb(const Stereo& s, int c, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double v = s.frames[i * static_cast<size_t>(s.channels) + static_cast<size_t>(c)];
        sum += v * v;
    }
    return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

class VeshRenderPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        vesh::tools::MonoAudio tone{std::vector<float>(11025), 44100};
        for (size_t i = 0; i < tone.samples.size(); ++i)
            tone.samples[i] = static_cast<float>(0.2 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / 44100.0));
        input = (dir / "in.wav").string();
        std::string error;
        ASSERT_TRUE(vesh::tools::writeMono(input, tone, &error)) << error;
    }

    TempDir dir;
    std::string input;
};

}  // namespace

TEST_F(VeshRenderPlugin, RendersStereoAtTheInputRateAndReportsLatencyAndSpeed) {
    const std::string plain = (dir / "plain.wav").string(), quiet = (dir / "quiet.wav").string();
    const auto a = runTool(dir, "vesh-render", {"--plugin", kBundle, "--block", "256", input, plain});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_NE(a.out.find("latency: "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("real-time factor: "), std::string::npos) << a.out;
    const auto b =
        runTool(dir, "vesh-render", {"--plugin", kBundle, "--param", "900=0", "--block", "256", input, quiet});
    ASSERT_EQ(b.status, 0) << b.err;

    const Stereo x = readWav(plain), y = readWav(quiet);
    ASSERT_EQ(x.channels, 2);
    EXPECT_EQ(x.rate, 44100);
    ASSERT_EQ(x.frames.size(), 2u * 11025u);
    ASSERT_EQ(y.frames.size(), x.frames.size());
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(rmsDb(y, c, 256, 11025) - rmsDb(x, c, 256, 11025), -24.0, 0.1) << c;
}

TEST_F(VeshRenderPlugin, RestoresTheStateFile) {
    // A state saved by a host after the controller set Output Level to -24 dB.
    {
        std::string error;
        auto module = Steinberg::Vst::Host::Module::load(kBundle, error);
        ASSERT_TRUE(module) << error;
        auto p = Steinberg::Vst::Host::PluginInstance::create(*module, module->classes().at(0).cid, error);
        ASSERT_TRUE(p) << error;
        ASSERT_TRUE(p->prepare(44100.0, 64, error)) << error;
        p->handler().performEdit(900, 0.0);
        ASSERT_EQ(p->process(64), Steinberg::kResultOk);
        std::vector<char> state;
        ASSERT_TRUE(p->saveState(state, error)) << error;
        std::ofstream((dir / "quiet.state").string(), std::ios::binary)
            .write(state.data(), static_cast<std::streamsize>(state.size()));
    }
    const std::string plain = (dir / "plain.wav").string(), quiet = (dir / "quiet.wav").string();
    ASSERT_EQ(runTool(dir, "vesh-render", {"--plugin", kBundle, input, plain}).status, 0);
    const auto r =
        runTool(dir, "vesh-render", {"--plugin", kBundle, "--state", (dir / "quiet.state").string(), input, quiet});
    ASSERT_EQ(r.status, 0) << r.err;
    const Stereo x = readWav(plain), y = readWav(quiet);
    ASSERT_EQ(y.frames.size(), x.frames.size());
    EXPECT_NEAR(rmsDb(y, 0, 0, 11025) - rmsDb(x, 0, 0, 11025), -24.0, 0.1);
}

TEST_F(VeshRenderPlugin, AFactoryPresetChangesTheSoundWithoutWarnings) {
    const std::string preset = std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3/Contents/Resources/presets/factory/Drive/Lead.veshpreset";
    if (!std::filesystem::exists(preset)) GTEST_SKIP() << "no factory presets in the bundle: " << preset;
    const std::string plain = (dir / "plain.wav").string(), lead = (dir / "lead.wav").string();
    ASSERT_EQ(runTool(dir, "vesh-render", {"--plugin", kBundle, input, plain}).status, 0);
    const auto r = runTool(dir, "vesh-render", {"--plugin", kBundle, "--preset", preset, input, lead});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    const Stereo x = readWav(plain), y = readWav(lead);
    ASSERT_EQ(y.frames.size(), x.frames.size());
    // Lead sets the output 5 dB down and drives the amp harder: the level moves.
    EXPECT_GT(std::fabs(rmsDb(y, 0, 4410, 11025) - rmsDb(x, 0, 4410, 11025)), 1.0);

    const auto broken = runTool(dir, "vesh-render", {"--plugin", kBundle, "--preset", input, input, lead});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.substr(0, broken.err.find('\n')), "vesh-render: in.wav: not valid JSON");
}

TEST_F(VeshRenderPlugin, ThePresetLoadsWarningsArePrinted) {
    const std::string lead = std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3/Contents/Resources/presets/factory/Drive/Lead.veshpreset";
    if (!std::filesystem::exists(lead)) GTEST_SKIP() << "no factory presets in the bundle: " << lead;
    std::ifstream in(lead);
    nlohmann::json preset = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(preset.is_object());
    preset["sections"]["fx_pre"][0] = {{"type", "Nope"}};
    const std::string file = (dir / "odd.veshpreset").string();
    std::ofstream(file) << preset.dump();
    const auto r = runTool(dir, "vesh-render", {"--plugin", kBundle, "--preset", file, input, (dir / "o.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("preset warning: Unknown effect 'Nope' in Pre 1: slot left empty\n"), std::string::npos) << r.out;
}

TEST_F(VeshRenderPlugin, RefusesPluginOptionsWithoutPluginAndAMissingBundle) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string out = (dir / "out.wav").string();
    const Case cases[] = {
        {{"--param", "900=0", input, out}, 2, "vesh-render: --state, --preset, --param and --block need --plugin"},
        {{"--plugin", kBundle, "--param", "900=2", input, out},
         2,
         "vesh-render: --param needs ID=VALUE with a value from 0 to 1 (got \"900=2\")"},
        {{"--plugin", kBundle, "--block", "0", input, out}, 2, "vesh-render: --block needs 1 to 8192 samples"},
        {{"--plugin", (dir / "None.vst3").string(), input, out},
         1,
         "vesh-render: " + (dir / "None.vst3").string() + ": not a bundle folder"},
        {{"--plugin", kBundle, "--state", (dir / "absent.state").string(), input, out},
         2,
         "vesh-render: cannot read " + (dir / "absent.state").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = runTool(dir, "vesh-render", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

namespace {

// Little-endian int32s, as a state stores them.
std::string int32s(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return bytes;
}

}  // namespace

TEST_F(VeshRenderPlugin, RefusesUnknownParametersAndFilesThatAreNotWhatTheySay) {
    constexpr int32_t kMagic = ('O' << 24) | ('V' << 16) | ('R' << 8) | '1';
    const std::string out = (dir / "out.wav").string();
    const std::string text = dir.write("notes.wav", "these are notes, not audio\n").string();
    const std::string wavState = input;  // a WAV handed over as a state
    const std::string longId = dir.write("long-id.state", int32s({kMagic, 9, 300})).string();
    const std::string cutPath = dir.write("cut.state", int32s({kMagic, 9, 0, 40}) + "/short").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the first line of stderr
    };
    const Case cases[] = {
        {{"--plugin", kBundle, "--param", "99999=1", input, out},
         "vesh-render: --param 99999: the plug-in has no parameter 99999 (docs/parameters.md lists them)"},
        {{"--plugin", kBundle, "--param", "1009=0.5", input, out},
         "vesh-render: --param 1009: the plug-in has no parameter 1009 (docs/parameters.md lists them)"},
        {{"--plugin", kBundle, "--param", "401=-0.1", input, out},
         "vesh-render: --param needs ID=VALUE with a value from 0 to 1 (got \"401=-0.1\")"},
        {{"--plugin", kBundle, text, out}, "vesh-render: cannot read " + text + ": Format not recognised."},
        {{text, out}, "vesh-render: cannot read " + text + ": Format not recognised."},
        {{"--plugin", kBundle, "--state", wavState, input, out},
         "vesh-render: " + wavState + ": not a state of this plug-in: it starts with \"RIFF\", a state with \"1RVO\""},
        {{"--plugin", kBundle, "--state", longId, input, out},
         "vesh-render: " + longId + ": the state's amp channel id claims 300 bytes, more than the 256 a state may hold"},
        {{"--plugin", kBundle, "--state", cutPath, input, out},
         "vesh-render: " + cutPath + ": the state ends inside its IR path (6 of 40 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = runTool(dir, "vesh-render", c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(VeshRenderPlugin, WarnsAboutAnInputOrAStateCutShortAndPlaysWhatIsThere) {
    // The header of a 5 s mono float file over 30 kB of samples.
    std::string wav = vesh::test::readFile(input);
    const size_t dataStart = wav.find("data") + 8;
    ASSERT_GT(wav.size(), dataStart + 30000);
    const uint32_t claimed = 5 * 44100 * 4;
    for (int i = 0; i < 4; ++i)
        wav[dataStart - 4 + static_cast<size_t>(i)] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
    const std::string cut = dir.write("cut.wav", wav.substr(0, dataStart + 30000)).string();

    // A head with empty texts and the first 10 of the 204 values.
    constexpr int32_t kMagic = ('O' << 24) | ('V' << 16) | ('R' << 8) | '1';
    std::string state = int32s({kMagic, 9, 0, 0, 0, 0, 0, 0});
    const float half = 0.5f;
    for (int i = 0; i < 10; ++i) state.append(reinterpret_cast<const char*>(&half), 4);
    const std::string shortState = dir.write("short.state", state).string();

    struct Case {
        std::vector<std::string> args;
        std::string warning;
        size_t frames;
    };
    const std::string out = (dir / "out.wav").string();
    const Case cases[] = {
        {{"--plugin", kBundle, cut, out},
         "vesh-render: warning: " + cut + " is cut short: its header announces 220500 samples, the file holds 7500; "
         "only those are rendered",
         7500},
        {{"--plugin", kBundle, "--state", shortState, input, out},
         "vesh-render: warning: " + shortState +
             ": the state ends after 10 of its 204 parameter values; the others keep their defaults",
         11025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        const auto r = runTool(dir, "vesh-render", c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.substr(0, c.warning.size()), c.warning) << r.err;
        EXPECT_EQ(readWav(out).frames.size(), 2 * c.frames);
    }
}
