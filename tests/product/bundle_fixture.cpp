/*
 * Loads the built plug-in bundle as a host would and runs audio through it for the product tests.
 * The module is loaded once per process and shared, while openInstance() makes a new plug-in from
 * it, prepares it, loads the preset and then applies the parameters. play() feeds an input through
 * in blocks, and render() joins opening, playing and closing into one call. Failures are recorded
 * in the running test, and a null instance or an empty result tells the caller that there is
 * nothing to work with.
 */
#include "tests/product/bundle_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "sdk/vst3/host/host_message.h"
#include "sdk/vst3/host/module.h"
#include "tests/support/temp_dir.h"

namespace vesh::product {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The environment is set before the module first loads, since the plug-in
// reads its folders once.
Host::Module* loadedModule(std::string& error) {
    // Built before the module and so destroyed after it, which keeps the folders in place for as
    // long as the module is loaded.
    static vesh::test::TempDir home;
    static std::unique_ptr<Host::Module> module = [&] {
        const std::string resources = bundlePath() + "/Contents/Resources";
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
        ::setenv("VESH_AMPS_DIR", (resources + "/amps").c_str(), 1);
        ::setenv("VESH_MODELS_DIR", (resources + "/models").c_str(), 1);
        // Runs on the first call only, so a failed load is not tried again and error is filled
        // just that once.
        return Host::Module::load(bundlePath(), error);
    }();
    return module.get();
}

// Returns nothing because the ASSERT macros need a void function; the caller asks the test whether
// one of them failed.
void loadPreset(PluginInstance& plugin, const std::string& file) {
    FUnknownPtr<IConnectionPoint> controller(plugin.controller());
    ASSERT_TRUE(controller);
    auto message = owned(new Host::HostMessage());
    message->setMessageID("VeshPreset");
    const std::string fn = "load";
    // The arguments travel as the text of a JSON array, here with the file as its one item.
    const std::string args = nlohmann::json::array({file}).dump();
    message->getAttributes()->setBinary("fn", fn.data(), static_cast<uint32>(fn.size()));
    message->getAttributes()->setBinary("args", args.data(), static_cast<uint32>(args.size()));
    ASSERT_EQ(controller->notify(message), kResultOk);
    const void* data = nullptr;
    uint32 size = 0;
    // The controller puts its answer into the same message, so it can be read as soon as notify()
    // returns.
    ASSERT_EQ(message->getAttributes()->getBinary("result", data, size), kResultOk);
    const char* text = static_cast<const char*>(data);
    // The text comes with a size and no promised terminator, so both ends are given. Parsing does
    // not throw here: bad JSON yields a value that fails the is_object() test below.
    const nlohmann::json answer = nlohmann::json::parse(text, text + size, nullptr, false);
    ASSERT_TRUE(answer.is_object() && answer.value("ok", false)) << std::string(text, size);
}

}  // namespace

std::string bundlePath() { return std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3"; }

std::unique_ptr<PluginInstance> openInstance(const HostSetup& setup) {
    std::string error;
    Host::Module* module = loadedModule(error);
    EXPECT_TRUE(module) << error;
    if (!module) return nullptr;
    const Host::ClassRecord* processor = module->findClass(kVstAudioEffectClass);
    EXPECT_TRUE(processor);
    if (!processor) return nullptr;
    auto plugin = PluginInstance::create(*module, processor->cid, error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin) return nullptr;
    plugin->setProcessMode(setup.mode);
    if (!plugin->prepare(setup.rate, setup.block, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    if (!setup.preset.empty()) {
        loadPreset(*plugin, setup.preset);
        // This looks at the whole test, so a fatal failure from before this call gives null as
        // well.
        if (testing::Test::HasFatalFailure()) return nullptr;
    }
    for (const auto& [id, value] : setup.params) {
        // In VST3 the host carries parameter changes to the processor. The controller therefore
        // gets the value for its own state, and the same value is queued for the next process
        // call.
        plugin->controller()->setParamNormalized(id, value);
        plugin->inputChanges().add(id, 0, value);
    }
    return plugin;
}

// Plays the one input on both channels. The output has the input's length and is not shifted for
// latency. The block must be above zero, or the loop would not advance, and no larger than the
// size the plug-in was prepared with.
Stereo play(PluginInstance& plugin, const std::vector<float>& input, int32 block) {
    Stereo out;
    out.left.assign(input.size(), 0.0f);
    out.right.assign(input.size(), 0.0f);
    float* inL = plugin.input(0, 0);
    float* inR = plugin.input(0, 1);
    const float* outL = plugin.output(0, 0);
    const float* outR = plugin.output(0, 1);
    EXPECT_TRUE(inL && inR && outL && outR);
    if (!inL || !inR || !outL || !outR) return out;
    for (std::size_t pos = 0; pos < input.size(); pos += static_cast<std::size_t>(block)) {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and then 488.
        const auto n = std::min(input.size() - pos, static_cast<std::size_t>(block));
        std::copy_n(input.data() + pos, n, inL);
        std::copy_n(input.data() + pos, n, inR);
        EXPECT_EQ(plugin.process(static_cast<int32>(n)), kResultOk);
        std::copy_n(outL, n, out.left.data() + pos);
        std::copy_n(outR, n, out.right.data() + pos);
    }
    return out;
}

Stereo render(const HostSetup& setup, const std::vector<float>& input) {
    auto plugin = openInstance(setup);
    if (!plugin) return {};
    Stereo out = play(*plugin, input, setup.block);
    plugin->close();
    return out;
}

void restart(PluginInstance& plugin, const HostSetup& setup, bool setupAgain) {
    IAudioProcessor* processor = plugin.processor();
    IComponent* component = plugin.component();
    // Processing stops before the component goes inactive and starts after it is active again.
    // VST3 allows setupProcessing() only while inactive, so it has its place between the two.
    processor->setProcessing(false);
    EXPECT_EQ(component->setActive(false), kResultOk);
    if (setupAgain) {
        ProcessSetup again{setup.mode, kSample32, setup.block, setup.rate};
        EXPECT_EQ(processor->setupProcessing(again), kResultOk);
    }
    EXPECT_EQ(component->setActive(true), kResultOk);
    processor->setProcessing(true);
}

// Each sample is computed in double from its index, so no phase error builds up over a long
// signal.
std::vector<float> sine(double hz, float a, int n, double rate) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = a * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate));
    return x;
}

float maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // Different lengths give infinity, which the loop over the shared part cannot lower, so such a
    // pair fails against every finite limit.
    float worst = a.size() == b.size() ? 0.0f : INFINITY;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

}  // namespace vesh::product
