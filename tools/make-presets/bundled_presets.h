#pragma once

// The factory presets and starter rigs the bundle ships, as settings over
// the plug-in's defaults.

#include <map>
#include <string>
#include <vector>

namespace vesh::tools {

struct BundledPreset {
    std::string category;  // factory presets only
    std::string name;
    int order = 0;         // 0: no "order" member
    std::map<std::string, double> ampKnobs;  // by the demo amp's knob names
    double inputGainDb = 0.0;
    double outputGainDb = 0.0;
    bool gate = false;
    double gateThresholdDb = -60.0;
};

const std::vector<BundledPreset>& factoryPresetTable();
const std::vector<BundledPreset>& starterRigTable();

}  // namespace vesh::tools
