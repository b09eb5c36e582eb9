#include "tools/make-presets/bundled_presets.h"

namespace vesh::tools {

const std::vector<BundledPreset>& factoryPresetTable() {
    static const std::vector<BundledPreset> table = {
        {"Clean", "Glass", 1, {{"gain", 0.05}, {"bass", 0.45}, {"middle", 0.5}, {"treble", 0.7}, {"master", 0.6}}, -6.0, 4.0},
        {"Clean", "Warm Jazz", 2, {{"gain", 0.08}, {"bass", 0.65}, {"middle", 0.55}, {"treble", 0.35}, {"master", 0.55}}, -6.0, 0.0,
         false, -60.0, kOpen1x12},
        {"Clean", "Edge", 0, {{"gain", 0.3}, {"bass", 0.5}, {"middle", 0.6}, {"treble", 0.6}, {"master", 0.5}}, 0.0, -4.0},
        {"Drive", "Crunch", 1, {{"gain", 0.7}, {"bass", 0.55}, {"middle", 0.6}, {"treble", 0.6}, {"master", 0.45}}, 0.0, -3.0,
         true, -65.0, kClosed4x12, true},
        {"Drive", "Lead", 2, {{"gain", 0.92}, {"bass", 0.5}, {"middle", 0.7}, {"treble", 0.55}, {"master", 0.4}}, 3.0, -5.0,
         true, -55.0, kClosed4x12, true},
    };
    return table;
}

const std::vector<BundledPreset>& starterRigTable() {
    static const std::vector<BundledPreset> table = {
        {"", "Practice Clean", 0, {{"gain", 0.1}, {"bass", 0.5}, {"middle", 0.5}, {"treble", 0.6}, {"master", 0.5}}, -6.0, 2.0},
        {"", "Blues Breakup", 0, {{"gain", 0.35}, {"bass", 0.55}, {"middle", 0.65}, {"treble", 0.5}, {"master", 0.5}}, 0.0, -5.0,
         false, -60.0, kOpen1x12},
        {"", "High Gain Rhythm", 0, {{"gain", 0.9}, {"bass", 0.6}, {"middle", 0.4}, {"treble", 0.6}, {"master", 0.4}}, 3.0, -5.0,
         true, -50.0, kClosed4x12, true},
    };
    return table;
}

}  // namespace vesh::tools
