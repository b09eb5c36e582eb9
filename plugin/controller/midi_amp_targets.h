#pragma once

#include <string>

namespace OlvarenVesh {

struct AmpParamModel;

// Index of the first amp group whose key equals the id byte for byte; -1
// when none does. The one-argument form reads the process-wide model.
int ampGroupIndex(const AmpParamModel& model, const std::string& ampId);
int ampGroupIndex(const std::string& ampId);

}  // namespace OlvarenVesh
