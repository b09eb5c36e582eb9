#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/common/mono_wav.h"
#include "tools/common/stereo_wav.h"

namespace vesh::render {

struct PluginSettings {
    std::string bundle;                               // Name.vst3 folder or the module file
    std::string stateFile;                            // processor state bytes; empty: the defaults
    std::string presetFile;                           // loaded through the controller; empty: none
    std::vector<std::pair<unsigned, double>> params;  // id, normalised value
    int block = 512;
};

struct PluginReport {
    unsigned latencySamples = 0;  // as the host read it last
    double seconds = 0.0;         // wall time spent in process()
    std::vector<std::string> presetNotes;  // the warnings of the preset load
    std::vector<std::string> failedLoads;  // captures that did not load, one line each
    std::string stateWarning;              // the state file restores, but not all of it
    bool badInput = false;                 // the failure is the command line's or a file's
};

// Plays a mono input on both channels of the plug-in's main input at the
// input's rate, through the module's factory as a host's export drives it
// (offline processing): the state restored, the preset loaded and the
// parameters set on controller and processor before the first block.
bool renderPlugin(const PluginSettings& settings, const tools::MonoAudio& in, tools::StereoAudio* out,
                  PluginReport* report, std::string* error);

}  // namespace vesh::render
