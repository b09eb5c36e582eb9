#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

// Turns the table into engine, stage and effect-slot settings; with no
// effect slots or stage mapping yet there is nothing to hand on.
void OlvarenVeshProcessor::applyParameters() {}

}  // namespace OlvarenVesh
