// Whether the current sound still counts as the current preset.

#include <gtest/gtest.h>

#include <functional>

#include "tests/plugin/controller/preset_apply_support.h"

namespace {

class PresetModified : public vesh::test::PresetApplyTest {};

TEST_F(PresetModified, ComparesTheWrittenSectionsWithinTheTolerance) {
    using Controller = vesh::test::CatalogueController;
    struct Case {
        const char* label;
        bool dormant;  // the preset's amp is not installed
        std::function<void(Controller&)> change;
        bool modified;
    };
    // Builds a change that moves one parameter. The id and value are captured by copy because the
    // returned function runs long after this call has ended.
    auto set = [](Steinberg::Vst::ParamID id, double v) {
        return [id, v](Controller& c) { c.setParamNormalized(id, v); };
    };
    // A shift of 1e-8 from 0.5 is within the tolerance, one of 0.01 is not. Without a reference
    // nothing counts as modified, even with the input at 0.9. While the preset's amp is missing,
    // its knob is left out of the comparison but the input gain still counts.
    const std::vector<Case> cases = {
        {"right after a load", false, [](Controller&) {}, false},
        {"within the tolerance", false, set(200, 0.5 + 1e-8), false},
        {"input gain moved", false, set(200, 0.51), true},
        {"amp knob moved", false, set(303, 0.9), true},
        {"dirty flag", false, [](Controller& c) { c.presets().presetDirtyFlag = true; }, true},
        {"no reference", false,
         [](Controller& c) {
             c.presets().presetReference = nullptr;
             c.setParamNormalized(200, 0.9);
         },
         false},
        {"amp knob of a missing amp", true, set(303, 0.9), false},
        {"missing amp, input moved", true, set(200, 0.51), true},
    };
    for (const Case& c : cases) {
        // Everything a case may change is put back first, and the reference is taken last, from
        // the values just set. The assertion below then makes sure that any difference comes from
        // the case's own change.
        controller->setParamNormalized(200, 0.5);
        controller->setParamNormalized(303, 0.5);
        controller->presets().presetDirtyFlag = false;
        controller->presets().dormantAmp = c.dormant ? nlohmann::json{{"amp_id", "ghost"}, {"amp_name", "Ghost"}} : nullptr;
        controller->presets().presetName = "p";
        controller->presets().presetReference = currentSections();
        ASSERT_FALSE(controller->isPresetModified()) << c.label;
        c.change(*controller);
        EXPECT_EQ(controller->isPresetModified(), c.modified) << c.label;
    }
}

}  // namespace
