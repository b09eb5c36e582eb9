// Whether the current sound still equals the preset it came from, and the
// reference sections of older controller states.

#include "plugin/controller/controller_presets.h"
#include "plugin/presets/preset_document.h"
#include "plugin/presets/preset_sections.h"

namespace OlvarenVesh {

namespace {

// Matches the rounding of the written sections (6 places) with room to spare.
constexpr double kModifiedTolerance = 1e-5;

}  // namespace

bool ControllerPresets::isPresetModified() {
    if (presetDirtyFlag) return true;
    if (presetReference.is_null()) return false;
    // Written with the kept amp section, so an amp that is not installed
    // does not count as a change on its own.
    const nlohmann::json current = writePresetSections(capturePresetState(), ampSectionContext(), dormantAmp);
    return !jsonNearlyEqual(current, presetReference, kModifiedTolerance);
}

nlohmann::json ControllerPresets::migrateReferenceSections(const nlohmann::json& reference, int revision) {
    if (revision >= kPresetRevision) return reference;
    return migrateCabMicSections(reference, revision, ampSectionContext());
}

}  // namespace OlvarenVesh
