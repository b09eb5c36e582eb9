#pragma once

// The bundled demo amp: one channel whose weights are set by hand instead of
// trained, so that every knob does what its name says (see the .cpp for how).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesh::ampmodel {

// The WaveNet "config" object of the demo amp.
nlohmann::json makeDemoAmpConfig();

// The weights in the order the network reads them.
std::vector<float> makeDemoAmpWeights();

// A complete "vesh.model/1" document of the demo amp in the given size
// ("eco" or "hq"; both play the same network).
nlohmann::json makeDemoAmpDocument(const std::string& size);

}  // namespace vesh::ampmodel
