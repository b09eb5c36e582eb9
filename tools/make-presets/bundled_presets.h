#pragma once

// The factory presets and starter rigs the bundle ships, as settings over
// the plug-in's defaults.

#include <map>
#include <string>
#include <vector>

namespace vesh::tools {

// The generated IR packs: a closed 4x12, a darker open-back 1x12 and the
// 2x12 a fresh instance plays.
inline constexpr int kClosed4x12 = 0;
inline constexpr int kOpen1x12 = 1;
inline constexpr int kDefaultCabCode = 3;

struct BundledPreset {
    std::string category;  // factory presets only
    std::string name;
    int order = 0;         // 0: no "order" member
    std::map<std::string, double> ampKnobs;  // by the demo amp's knob names
    double inputGainDb = 0.0;
    double outputGainDb = 0.0;
    bool gate = false;
    double gateThresholdDb = -60.0;
    int cabCode = kDefaultCabCode;  // microphone 1's pack
    bool drivePreamp = false;       // its IRs taken behind the driven preamp
};

const std::vector<BundledPreset>& factoryPresetTable();
const std::vector<BundledPreset>& starterRigTable();

}  // namespace vesh::tools
