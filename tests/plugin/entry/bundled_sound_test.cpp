// The built bundle as a new user first hears it: a fresh instance and each
// bundled preset play through a cabinet, which takes the treble above 5 kHz
// off the amp's sound. Each is compared with itself with the cabinet off.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/vst3/host/host_message.h"
#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::Host;

namespace {

namespace fs = std::filesystem;

const std::string kBundle = std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3";
const fs::path kPresets = fs::path(kBundle) / "Contents/Resources/presets";
constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;
constexpr std::size_t kWindow = 8192;
constexpr ParamID kCabOn = 400;

// Energy in dB over log-spaced frequencies of [lo, hi) Hz, Hann-windowed, of
// the last kWindow samples.
double bandDb(const std::vector<float>& x, double lo, double hi) {
    const std::size_t from = x.size() - kWindow;
    double sum = 0.0;
    constexpr int kPoints = 32;
    for (int k = 0; k < kPoints; ++k) {
        const double f = lo * std::pow(hi / lo, (k + 0.5) / kPoints);
        double re = 0.0, im = 0.0;
        for (std::size_t n = 0; n < kWindow; ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(n) / kWindow);
            const double phase = 2.0 * M_PI * f * static_cast<double>(n) / kRate;
            re += w * x[from + n] * std::cos(phase);
            im -= w * x[from + n] * std::sin(phase);
        }
        sum += re * re + im * im;
    }
    return 10.0 * std::log10(sum / kPoints + 1e-30);
}

// Treble above 5 kHz against the middle, in dB.
double trebleDb(const std::vector<float>& x) { return bandDb(x, 5000.0, 10000.0) - bandDb(x, 500.0, 2000.0); }

struct Player {
    std::unique_ptr<PluginInstance> plugin;
    std::vector<float> out;

    void set(ParamID id, double value) {
        plugin->controller()->setParamNormalized(id, value);
        plugin->inputChanges().add(id, 0, value);
    }
    void play(const std::vector<float>& block) {
        std::copy(block.begin(), block.end(), plugin->input(0, 0));
        std::copy(block.begin(), block.end(), plugin->input(0, 1));
        ASSERT_EQ(plugin->process(kBlock), kResultOk);
        out.insert(out.end(), plugin->output(0, 0), plugin->output(0, 0) + kBlock);
    }
};

Player makePlayer(Module& module) {
    Player p;
    std::string error;
    const ClassRecord* processorClass = module.findClass(kVstAudioEffectClass);
    EXPECT_NE(processorClass, nullptr);
    if (!processorClass) return p;
    p.plugin = PluginInstance::create(module, processorClass->cid, error);
    EXPECT_TRUE(p.plugin) << error;
    if (p.plugin) {
        EXPECT_TRUE(p.plugin->prepare(kRate, kBlock, error)) << error;
    }
    return p;
}

// The preset load an editor asks for; the answer's notes are its warnings.
nlohmann::json loadPreset(Player& p, const fs::path& file) {
    FUnknownPtr<IConnectionPoint> controller(p.plugin->controller());
    auto message = owned(new HostMessage());
    message->setMessageID("VeshPreset");
    const std::string fn = "load", args = nlohmann::json::array({file.string()}).dump();
    message->getAttributes()->setBinary("fn", fn.data(), static_cast<uint32>(fn.size()));
    message->getAttributes()->setBinary("args", args.data(), static_cast<uint32>(args.size()));
    const void* data = nullptr;
    uint32 size = 0;
    if (!controller || controller->notify(message) != kResultOk ||
        message->getAttributes()->getBinary("result", data, size) != kResultOk)
        return nullptr;
    const char* text = static_cast<const char*>(data);
    return nlohmann::json::parse(text, text + size, nullptr, false);
}

struct Heard {
    double withCab = 0.0, withoutCab = 0.0;  // treble against middle, dB
    double differenceDb = -300.0;            // the two renders' difference against the one without
};

// Plays seeded noise into both until the cabinet's roll-off shows (the
// cabinet is built on the background worker, so it joins after a while) or
// the wall clock runs out.
Heard playBoth(Player& cab, Player& noCab) {
    Heard h;
    uint64_t state = 0x5EED;
    std::vector<float> block(kBlock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int n = 0; std::chrono::steady_clock::now() < deadline; ++n) {
        for (float& v : block) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            v = 0.1f * (static_cast<float>(state >> 40) / 8388608.0f - 1.0f);
        }
        cab.play(block);
        noCab.play(block);
        if (::testing::Test::HasFatalFailure()) return h;
        // Half a second in, then every quarter second.
        if (n < 48 || n % 24 != 0) continue;
        h.withCab = trebleDb(cab.out);
        h.withoutCab = trebleDb(noCab.out);
        if (h.withCab < h.withoutCab - 10.0) break;
    }
    double diff = 0.0, ref = 0.0;
    for (std::size_t i = cab.out.size() - kWindow; i < cab.out.size(); ++i) {
        diff += (cab.out[i] - noCab.out[i]) * (cab.out[i] - noCab.out[i]);
        ref += noCab.out[i] * noCab.out[i];
    }
    h.differenceDb = 10.0 * std::log10((diff + 1e-30) / (ref + 1e-30));
    return h;
}

// Harmonics 2 to 9 of a 220 Hz tone against the tone, in percent, over the
// second half of the output.
double distortionPercent(const std::vector<float>& x) {
    const std::size_t from = x.size() / 2, n = 4800;  // 22 whole periods
    auto level = [&](double f) {
        double re = 0.0, im = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double phase = 2.0 * M_PI * f * static_cast<double>(k) / kRate;
            re += x[from + k] * std::cos(phase);
            im -= x[from + k] * std::sin(phase);
        }
        return std::hypot(re, im);
    };
    double harmonics = 0.0;
    for (int h = 2; h <= 9; ++h) harmonics += std::pow(level(220.0 * h), 2);
    return 100.0 * std::sqrt(harmonics) / level(220.0);
}

class BundledSound : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = Module::load(kBundle, error);
        ASSERT_TRUE(module) << error;
    }
    // Only the bundle's own content, whatever the machine holds.
    vesh::test::ScopedEnv amps{"VESH_AMPS_DIR", kBundle + "/Contents/Resources/amps"};
    vesh::test::TempDir user;
    vesh::test::ScopedEnv presets{"VESH_PRESETS_DIR", user.path().string()};
    std::unique_ptr<Module> module;
};

}  // namespace

TEST_F(BundledSound, AFreshInstancePlaysThroughACabinet) {
    Player cab = makePlayer(*module), noCab = makePlayer(*module);
    ASSERT_TRUE(cab.plugin && noCab.plugin);
    noCab.set(kCabOn, 0.0);
    const Heard h = playBoth(cab, noCab);
    EXPECT_LT(h.withCab, h.withoutCab - 10.0) << "treble above 5 kHz, with and without the cabinet";
    EXPECT_GT(h.differenceDb, -20.0);
    cab.plugin->close();
    noCab.plugin->close();
}

TEST_F(BundledSound, EveryBundledPresetLoadsCleanlyAndPlaysThroughACabinet) {
    std::vector<fs::path> files;
    for (const char* folder : {"factory", "starter"})
        for (const auto& entry : fs::recursive_directory_iterator(kPresets / folder))
            if (entry.path().extension() == ".veshpreset") files.push_back(entry.path());
    ASSERT_EQ(files.size(), 8u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        Player cab = makePlayer(*module), noCab = makePlayer(*module);
        ASSERT_TRUE(cab.plugin && noCab.plugin);
        for (Player* p : {&cab, &noCab}) {
            const nlohmann::json answer = loadPreset(*p, file);
            ASSERT_TRUE(answer.is_object()) << "no answer to the load";
            ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
            EXPECT_EQ(answer["state"]["notes"], nlohmann::json::array());
            EXPECT_EQ(answer["state"]["missing"], "");
        }
        noCab.set(kCabOn, 0.0);
        const Heard h = playBoth(cab, noCab);
        EXPECT_LT(h.withCab, h.withoutCab - 10.0) << "treble above 5 kHz, with and without the cabinet";
        cab.plugin->close();
        noCab.plugin->close();
    }
}

TEST_F(BundledSound, CleanPresetsStayCleanAndDrivenOnesDistort) {
    // 0 clean, 1 at the edge of breaking up, 2 driven.
    struct Case {
        const char* file;
        int tier;
    };
    const Case cases[] = {
        {"factory/Clean/Glass.veshpreset", 0},      {"factory/Clean/Warm Jazz.veshpreset", 0},
        {"starter/Practice Clean.veshpreset", 0},   {"factory/Clean/Edge.veshpreset", 1},
        {"starter/Blues Breakup.veshpreset", 1},    {"factory/Drive/Crunch.veshpreset", 2},
        {"factory/Drive/Lead.veshpreset", 2},       {"starter/High Gain Rhythm.veshpreset", 2},
    };
    double lowest[3] = {1e9, 1e9, 1e9}, highest[3] = {0, 0, 0};
    std::vector<float> block(kBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Player p = makePlayer(*module);
        ASSERT_TRUE(p.plugin);
        ASSERT_EQ(loadPreset(p, kPresets / c.file).value("ok", false), true);
        // The amp alone: a cabinet would filter the harmonics away.
        p.set(kCabOn, 0.0);
        for (int b = 0; b < 94; ++b) {  // 1 s of a guitar-level tone, -10 dBFS
            for (int32 i = 0; i < kBlock; ++i)
                block[static_cast<std::size_t>(i)] =
                    static_cast<float>(0.3 * std::sin(2.0 * M_PI * 220.0 * (b * kBlock + i) / kRate));
            p.play(block);
            ASSERT_FALSE(HasFatalFailure());
        }
        p.plugin->close();
        const double d = distortionPercent(p.out);
        RecordProperty(c.file, std::to_string(d));
        lowest[c.tier] = std::min(lowest[c.tier], d);
        highest[c.tier] = std::max(highest[c.tier], d);
    }
    EXPECT_LT(highest[0], 5.0) << "the clean presets distort";
    EXPECT_LT(highest[0], lowest[1]);
    EXPECT_LT(highest[1], lowest[2]);
}
