#pragma once

// The built OlvarenVesh.vst3 as a host drives it: the module loaded once per
// test program, instances made through its factory, blocks played through
// sdk/vst3/host. The plug-in sees only the bundle's own content: amps and
// models from its Resources, settings and user folders in a folder of the
// program's own.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/vst3/host/plugin_instance.h"

namespace vesh::product {

using Steinberg::int32;
using Steinberg::Vst::Host::PluginInstance;

struct HostSetup {
    double rate = 48000.0;
    int32 block = 512;
    int32 mode = Steinberg::Vst::kOffline;
    // Normalised parameter values given to controller and processor as
    // changes of the first block, as vesh-render does.
    std::vector<std::pair<unsigned, double>> params;
    // A preset file loaded through the controller before the first block.
    std::string preset;
};

std::string bundlePath();

// Prepared and active, the parameters waiting for the first block; fails the
// calling test (and answers null) when the bundle cannot be driven.
std::unique_ptr<PluginInstance> openInstance(const HostSetup& setup);

// Plays a mono input on both input channels in blocks of `block` (at most
// the prepared block); the left output, then the right, one after the other.
struct Stereo {
    std::vector<float> left, right;
    bool operator==(const Stereo&) const = default;
};
Stereo play(PluginInstance& plugin, const std::vector<float>& input, int32 block);

// A fresh instance of setup over the input, played at setup's block.
Stereo render(const HostSetup& setup, const std::vector<float>& input);

// What a host does around a pause: stop processing, deactivate, then start
// again (with setupProcessing in between when asked).
void restart(PluginInstance& plugin, const HostSetup& setup, bool setupAgain);

// A sine of amplitude a at hz, n samples at rate.
std::vector<float> sine(double hz, float a, int n, double rate);
// The largest difference between two signals of the same length.
float maxDifference(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace vesh::product
