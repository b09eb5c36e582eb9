// The value a knob returns to on reset, and the defaults that follow the
// current amp and effect kinds.

#include <gtest/gtest.h>

#include <functional>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/fx/fx_type_table.h"
#include "tests/plugin/controller/preset_apply_support.h"

using Steinberg::Vst::ParamID;

namespace {

// An effect kind is its index in kFxTypes divided by 31: the delay is entry 5 and the flanger
// entry 3, the same entries whose defaults the tests read.
constexpr double kDelay = 5.0 / 31.0;
constexpr double kFlanger = 3.0 / 31.0;

class KnobReset : public vesh::test::PresetApplyTest {
protected:
    // The base setup comes first, because the lines after it change the model of the controller it
    // prepares.
    void SetUp() override {
        PresetApplyTest::SetUp();
        // Defaults that tell the slots apart (the catalogue's are all 0.5).
        controller->model.slots[0].knobDefaults[1] = 0.55f;
        controller->model.slots[1].knobDefaults[1] = 0.6f;
        controller->model.slots[2].knobDefaults[1] = 0.4f;
        // Only a knob of a channel's own is stored per channel.
        controller->model.slots[1].unsharedMask |= 1u << 1;
    }
    // The preset: Clean with gain 0.3 and Boost off, Lead's Tight (a knob
    // Clean lacks) 0.7 when stored per channel, a Delay in effect slot 1 with mix 0.6, time 0.9.
    void loadPreset(bool leadStored) {
        // Channel 0 is selected before the knobs are set, so the 0.3 belongs to Clean. Each case
        // starts from here, which also undoes the channel or effect kind that the previous case
        // chose.
        controller->selectAmpChannel(0);
        controller->setParamNormalized(302, 0.3);
        controller->setParamNormalized(314, 0.0);
        // Lead is not the selected channel, so its knob is written straight into the amp memory.
        // Whether the preset holds it depends on the flag in usedChannels below.
        OlvarenVesh::setSlotKnob(controller->amp().ampMemory, 1, 1, 0.7f);
        controller->amp().usedChannels = {true, leadStored, false};
        controller->setParamNormalized(1000, kDelay);
        controller->setParamNormalized(1002, 0.6);
        controller->setParamNormalized(1003, 0.9);
        controller->presets().presetName = "p";
        // Taken last, so the reference contains all the values set above. Changes a test makes
        // later are measured against it.
        controller->presets().presetReference = currentSections();
    }
    // Throws for an id without a captured default, so a mistyped id fails the test instead of
    // comparing with zero.
    double defaultOf(ParamID id) { return controller->defaultValues.at(id); }
};

TEST_F(KnobReset, PresetValueWhileThePresetStillDescribesTheKnob) {
    using Controller = vesh::test::CatalogueController;
    struct Case {
        const char* label;
        bool leadStored;
        std::function<void(Controller&)> after;
        ParamID id;
        double value;
        const char* from;
    };
    auto none = [](Controller&) {};
    auto channel = [](int index) { return [index](Controller& c) { c.selectAmpChannel(index); }; };
    auto fxType = [](double v) { return [v](Controller& c) { c.setParamNormalized(1000, v); }; };
    // Computed in float and then widened, like the other float values in the table. 0.6f differs
    // from 0.6 by about 2e-8, hence the tolerance in the comparison.
    const double voiceDefault = 2.0f / 3.0f;
    // Channels 0 and 1 share an amp and channel 2 has another. With nothing stored for Lead, 303
    // gives the slot's default 0.6 but still counts as "preset", since the preset's amp is in use.
    // For effects, 1003 is the kind's first knob, so 1006 reads defaults[3]. The type parameter
    // itself keeps its preset value even after the kind has changed.
    const std::vector<Case> cases = {
        {"knob of the preset's channel", true, none, 302, 0.3, "preset"},
        {"another channel, stored per channel", true, channel(1), 303, 0.7, "preset"},
        {"another channel, nothing stored", false, channel(1), 303, 0.6f, "preset"},
        {"a channel of another amp", true, channel(2), 303, 0.4f, "default"},
        {"switch, same amp", true, channel(1), 314, 0.0, "preset"},
        {"switch, another amp", true, channel(2), 314, voiceDefault, "default"},
        {"effect knob, same kind", true, none, 1003, 0.9, "preset"},
        {"effect mix, another kind", true, fxType(kFlanger), 1002, OlvarenVesh::kFxTypes[3].defaultMix, "default"},
        {"effect knob, another kind", true, fxType(kFlanger), 1006, OlvarenVesh::kFxTypes[3].defaults[3], "default"},
        {"effect type itself", true, fxType(kFlanger), 1000, kDelay, "preset"},
        {"any other knob", true, [](Controller& c) { c.setParamNormalized(200, 0.9); }, 200, 0.0, "preset"},
    };
    for (const Case& c : cases) {
        loadPreset(c.leadStored);
        // loadPreset does not set 200, so its value in the reference is read here, before the case
        // moves the knob to 0.9. The table's number for 200 is not used.
        const double presetInput = controller->getParamNormalized(200);
        c.after(*controller);
        const nlohmann::json answer = controller->presets().knobResetValue(c.id);
        const double expected = c.id == 200 ? presetInput : c.value;
        EXPECT_EQ(answer["ok"], true) << c.label;
        EXPECT_NEAR(answer["value"].get<double>(), expected, 1e-6) << c.label;
        EXPECT_EQ(answer["from"], c.from) << c.label;
    }
}

TEST_F(KnobReset, DefaultWithoutAUsablePresetAndErrorForUnknownIds) {
    struct Case {
        const char* label;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"no preset name", [&] { controller->presets().presetName.clear(); }},
        {"no reference", [&] { controller->presets().presetReference = nullptr; }},
        {"reference the document check refuses", [&] { controller->presets().presetReference = {{"amp", "clean"}}; }},
    };
    for (const Case& c : cases) {
        loadPreset(true);
        // Moves the knob off its earlier value, so an answer that merely repeated the current
        // value would be 0.9.
        controller->setParamNormalized(200, 0.9);
        // Runs after loadPreset, which would otherwise put the name and the reference back. Each
        // case spoils one of the two and leaves the other in place.
        c.prepare();
        EXPECT_EQ(controller->presets().knobResetValue(200), (nlohmann::json{{"from", "default"}, {"ok", true}, {"value", defaultOf(200)}}))
            << c.label;
    }
    EXPECT_EQ(controller->presets().knobResetValue(5000), (nlohmann::json{{"error", "not a live parameter"}, {"ok", false}}));
}

TEST_F(KnobReset, DefaultsFollowTheAmpAndTheEffectKind) {
    struct Case {
        const char* label;
        int channel;
        double fxType;
        ParamID id;
        double value;
    };
    // The same id has different defaults: 303 is 0.55 on Clean and 0.4 on Solo, and 314 is 1/3 on
    // one amp and 2/3 on the other. An empty effect slot has no kind to ask, so its mix falls back
    // to the captured default.
    const std::vector<Case> cases = {
        {"knob, Clean", 0, 0.0, 303, 0.55f},
        {"knob, Solo", 2, 0.0, 303, 0.4f},
        {"switch, amp one", 0, 0.0, 314, 1.0f / 3.0f},
        {"switch, amp two", 2, 0.0, 314, 2.0f / 3.0f},
        {"mix of a delay", 0, kDelay, 1002, OlvarenVesh::kFxTypes[5].defaultMix},
        {"knob of a delay", 0, kDelay, 1003, OlvarenVesh::kFxTypes[5].defaults[0]},
        {"mix of an empty slot", 0, 0.0, 1002, -1},
        {"input gain", 0, 0.0, 200, -1},
    };
    for (const Case& c : cases) {
        controller->selectAmpChannel(c.channel);
        controller->setParamNormalized(1000, c.fxType);
        // A negative number in the table means "use the captured default". It cannot be mistaken
        // for an expected value, as normalized values lie between 0 and 1.
        const double expected = c.value < 0 ? defaultOf(c.id) : c.value;
        EXPECT_NEAR(controller->presets().defaultNormalizedValue(c.id), expected, 1e-7) << c.label;
    }
}

TEST(KnobResetResult, ClampsTheValue) {
    struct Case {
        double value;
        double expected;
    };
    // NaN needs a case of its own: comparisons with it are false, so a plain clamp would let it
    // through, and JSON has no number to write for it.
    const Case cases[] = {{0.25, 0.25}, {-1.0, 0.0}, {2.0, 1.0}, {std::nan(""), 0.0}};
    for (const Case& c : cases)
        EXPECT_EQ(OlvarenVesh::knobResetResult(c.value, "preset"),
                  (nlohmann::json{{"from", "preset"}, {"ok", true}, {"value", c.expected}}))
            << c.value;
}

}  // namespace
