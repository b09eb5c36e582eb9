#pragma once

// The parameter reference as Markdown, read from a running controller: the
// parameters it registers, in its order, with the ranges, defaults and
// displays it answers. The value law of a continuous parameter is told by
// where its middle lands.

#include <string>

#include "sdk/vst3/vst/interfaces.h"

namespace vesh::tools {

std::string parameterDocument(Steinberg::Vst::IEditController& controller);

}  // namespace vesh::tools
