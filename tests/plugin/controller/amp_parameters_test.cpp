// The amp knob, switch and cab selector parameters, channel selection and
// the retitling of the amp parameters with its host restarts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/cab/packs/cab_selection_queries.h"
#include "plugin/controller/amp_parameters.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using Host::HandlerCall;

namespace {

// The buffer starts zeroed, so the text is terminated even if toString writes nothing.
std::string knobText(const OlvarenVesh::AmpKnobParameter& p, double v) {
    String128 out{};
    p.toString(v, out);
    return vesh::test::text16(out);
}

// A knob is built from its zero-based index: index 0 has the parameter id 302 and the title number
// 1.
TEST(AmpKnobParameter, ShowsTheDisplayRange) {
    OlvarenVesh::AmpKnobParameter knob(0);
    EXPECT_EQ(vesh::test::text16(knob.getInfo().title), "Amp Knob 1");
    EXPECT_EQ(knob.getInfo().id, 302u);
    EXPECT_EQ(knob.getInfo().defaultNormalizedValue, 0.5);
    // Without a display range of its own the knob shows whole numbers on a scale of 0 to 100.
    EXPECT_EQ(knobText(knob, 0.5), "50");
    knob.setDisplayRange(20, 80);
    // With a range set, one decimal is shown: 20 + 0.5 * (80 - 20) = 50.0.
    EXPECT_EQ(knobText(knob, 0.5), "50.0");
    // A normalised value above 1 is held at the top of the range.
    EXPECT_EQ(knobText(knob, 2.0), "80.0");
    EXPECT_EQ(knob.toPlain(0.5), 5.0);  // the host's range stays 0..10
}

TEST(AmpKnobParameter, TextEntry) {
    OlvarenVesh::AmpKnobParameter knob(3);
    struct Case {
        std::u16string text;
        bool ok;
        double value;
    };
    // The text is read on the display scale, so 75 becomes 0.75. A percent sign and trailing
    // spaces are accepted, any other unit is not. Finite numbers outside the range are clamped
    // (150 to 1.0, -5 to 0.0), whereas empty, non-numeric and infinite input is refused.
    const std::vector<Case> cases = {
        {u"75 %", true, 0.75}, {u"75%  ", true, 0.75}, {u"75 dB", false, 0}, {u"150", true, 1.0},
        {u"-5", true, 0.0},    {u"", false, 0},        {u"abc", false, 0},   {u"inf", false, 0},
        {u"7\u00e95", false, 0},
    };
    for (const Case& c : cases) {
        ParamValue v = -1;
        EXPECT_EQ(knob.fromString(c.text.c_str(), v), c.ok) << vesh::test::text16(c.text.c_str());
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << vesh::test::text16(c.text.c_str());
        }
    }
    // With both ends equal, no text can be mapped back to a single normalised position, so even
    // the exact value 10 is refused.
    knob.setDisplayRange(10, 10);
    ParamValue v = -1;
    EXPECT_FALSE(knob.fromString(u"10", v));
}

// Lets the tests look at the recorded host calls one kind at a time and reach the knob objects
// behind their parameter ids.
class AmpParameters : public vesh::test::ControllerWithCatalogue {
protected:
    // Keeps the order in which the calls were made, which the edit order test relies on.
    std::vector<HandlerCall> calls(HandlerCall::Kind kind) {
        std::vector<HandlerCall> out;
        for (const HandlerCall& c : handler->calls())
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    // The result of the cast is dereferenced at once, so k must lie in 0 to 11, the knob ids 302
    // to 313.
    OlvarenVesh::AmpKnobParameter& knob(int k) {
        return *dynamic_cast<OlvarenVesh::AmpKnobParameter*>(controller->getParameterObject(302 + static_cast<ParamID>(k)));
    }
};

TEST_F(AmpParameters, SevenKnobAmpRetitlesAndRanges) {
    start(true);
    const std::vector<std::string> labels = {"Gain", "Bass", "Middle", "Treble", "Presence", "Master", "Depth"};
    // Gain and Depth have ranges of their own in the fixture; the other five use the full 0 to
    // 100.
    const std::vector<std::pair<double, double>> ranges = {{20, 80}, {0, 100}, {0, 100}, {0, 100},
                                                           {0, 100}, {0, 100}, {0, 50}};
    for (int k = 0; k < 12; ++k) {
        const ParamID id = 302 + static_cast<ParamID>(k);
        if (k < 7) {
            EXPECT_EQ(title(id), "Amp " + labels[static_cast<std::size_t>(k)]);
            EXPECT_NEAR(knob(k).displayMinimum(), ranges[static_cast<std::size_t>(k)].first, 1e-4) << k;
            EXPECT_NEAR(knob(k).displayMaximum(), ranges[static_cast<std::size_t>(k)].second, 1e-4) << k;
        } else {
            // Knobs the amp does not have fall back to their numbered title and the plain range,
            // so nothing of another amp can linger there.
            EXPECT_EQ(title(id), "Amp Knob " + std::to_string(k + 1));
            EXPECT_EQ(knob(k).displayMinimum(), 0.0);
            EXPECT_EQ(knob(k).displayMaximum(), 100.0);
        }
        // The controller's own record of the titles must agree with what the parameters show, for
        // used and unused knobs alike.
        EXPECT_EQ(controller->amp().knobTitles[static_cast<std::size_t>(k)], title(id));
    }
    // Gain runs from 20 to 80, so its middle is 50, with the decimal that a set range brings.
    EXPECT_EQ(valueText(302, 0.5), "50.0");
    EXPECT_EQ(title(314), "Amp Boost");
    // This amp labels just its first switch, so the second keeps the numbered title.
    EXPECT_EQ(title(315), "Amp Switch 2");
}

// A switch parameter has four positions, at 0, 1/3, 2/3 and 1, however many options the amp gives
// it. Positions past the last option show dashes.
TEST_F(AmpParameters, SwitchTextsFollowTheCurrentAmp) {
    start(true);
    struct Case {
        double v;
        std::string text;
    };
    // Amp one: a two-option switch.
    for (const Case& c : std::vector<Case>{{0, "Off"}, {1.0 / 3, "On"}, {2.0 / 3, "--"}, {1, "--"}})
        EXPECT_EQ(valueText(314, c.v), c.text) << c.v;
    EXPECT_EQ(valueText(315, 0), "--");
    ParamValue v = 0;
    // getParamValueByString takes a pointer to non-const characters, hence a string variable and
    // not a literal.
    std::u16string on = u"On";
    // Even a text the switch does show cannot be entered.
    EXPECT_NE(controller->getParamValueByString(314, on.data(), v), kResultOk);

    // Channel 2 belongs to another amp, whose first switch uses all four positions.
    ASSERT_TRUE(controller->selectAmpChannel(2));
    for (const Case& c : std::vector<Case>{{0, "A"}, {1.0 / 3, "B"}, {2.0 / 3, "C"}, {1, "D"}})
        EXPECT_EQ(valueText(314, c.v), c.text) << c.v;
    // Switch numbers outside 0 to 3 give dashes instead of reading past the switches.
    EXPECT_EQ(controller->amp().switchPositionName(-1, 0), "--");
    EXPECT_EQ(controller->amp().switchPositionName(4, 0), "--");
}

// The label of one selector can depend on the microphone's code and on its other selectors, so
// each row carries all five values.
TEST_F(AmpParameters, CabSelectorsShowTheirPacksLabels) {
    start(false);
    // Microphone 1 on code 0 of the fixture, microphone 2 on code 2.
    controller->setParamNormalized(401, 0.0);
    // Codes are spread over fifteen steps, so 2/15 selects code 2.
    controller->setParamNormalized(409, 2.0 / 15.0);
    controller->setParamNormalized(403, 0.75);
    controller->setParamNormalized(411, 0.25);
    // The text asked for is that of v, not of the stored value: the row for 403 holds 0.25 in its
    // own place although the parameter stands at 0.75.
    struct Case {
        ParamID id;
        int code;
        int selector;
        std::vector<float> values;  // the five current values, the parameter's own replaced
        double v;
    };
    // Ids and selector numbers do not run in step: selector 1 of the first microphone is parameter
    // 425, between 402 and 403.
    const std::vector<Case> cases = {
        {402, 0, 0, {0, 0, 0.75f, 0, 0}, 0.0},   {425, 0, 1, {0, 1, 0.75f, 0, 0}, 1.0},
        {403, 0, 2, {0, 0, 0.25f, 0, 0}, 0.25},  {404, 0, 3, {0, 0, 0.75f, 1, 0}, 1.0},
        {405, 0, 4, {0, 0, 0.75f, 0, 1}, 1.0},   {410, 2, 0, {1, 0, 0.25f, 0, 0}, 1.0},
        {412, 2, 3, {1, 0, 0.25f, 0.5f, 0}, 0.5},
    };
    for (const Case& c : cases) {
        const vesh::dsp::CabSelectorValues values = {c.values[0], c.values[1], c.values[2], c.values[3], c.values[4]};
        EXPECT_EQ(valueText(c.id, c.v), vesh::dsp::cabSelectorLabel(c.code, c.selector, values)) << c.id;
    }
    // Two literal texts pin the result down, since the table above compares with the same label
    // function the parameters may rely on.
    EXPECT_EQ(valueText(425, 0.0), "Mark 7");
    EXPECT_EQ(valueText(403, 0.75), "1.50 in");
    ParamValue v = 0;
    std::u16string text = u"Cap";
    // Cab selectors refuse text entry, as the switches do.
    EXPECT_NE(controller->getParamValueByString(402, text.data(), v), kResultOk);
}

TEST_F(AmpParameters, SelectingAChannelEditsTheChannelThenKnobsThenSwitches) {
    start(true);
    // Moved away from 0.5 so that leaving Clean has a value to remember and coming back has
    // something to restore.
    controller->setParamNormalized(303, 0.9);  // Bass of Clean
    handler->clear();

    // Clean -> Solo: another amp; its knobs load their remembered values
    // and its switch position.
    ASSERT_TRUE(controller->selectAmpChannel(2));
    std::vector<ParamID> edited;
    for (const HandlerCall& c : calls(HandlerCall::kPerformEdit)) edited.push_back(c.id);
    ASSERT_FALSE(edited.empty());
    EXPECT_EQ(edited.front(), 300u);
    // The channel parameter has 31 steps, so channel 2 is 2/31, about 0.065.
    EXPECT_NEAR(calls(HandlerCall::kPerformEdit).front().value, 2.0 / 31.0, 1e-12);
    EXPECT_EQ(edited.back(), 314u);
    // Everything between the first and the last edit must be a knob, with strictly rising ids, so
    // no knob is edited twice.
    for (std::size_t i = 1; i + 1 < edited.size(); ++i) {
        EXPECT_GE(edited[i], 302u);
        EXPECT_LE(edited[i], 313u);
        EXPECT_LT(edited[i - 1] == 300u ? 0u : edited[i - 1], edited[i]);
    }
    // Bass has to be among them, because its value goes from 0.9 to 0.5.
    EXPECT_NE(std::find(edited.begin(), edited.end(), 303u), edited.end());
    // Each edit is wrapped in its own begin and end, so the three counts match.
    EXPECT_EQ(calls(HandlerCall::kBeginEdit).size(), edited.size());
    EXPECT_EQ(calls(HandlerCall::kEndEdit).size(), edited.size());
    // 2/3 is the third of the four switch positions.
    EXPECT_NEAR(controller->getParamNormalized(314), 2.0 / 3.0, 1e-7);
    EXPECT_EQ(controller->getParamNormalized(303), 0.5);
    // However many parameters were edited, the host is asked to restart just once, with both
    // reasons joined in one set of flags.
    ASSERT_EQ(calls(HandlerCall::kRestartComponent).size(), 1u);
    EXPECT_EQ(calls(HandlerCall::kRestartComponent)[0].flags, kParamValuesChanged | kParamTitlesChanged);
    EXPECT_EQ(title(302), "Amp Drive");
    EXPECT_EQ(controller->amp().rememberedAmpChannel, 2);
    EXPECT_TRUE(controller->amp().usedChannels[2]);

    // Back to Clean: Bass comes back from the memory.
    ASSERT_TRUE(controller->selectAmpChannel(0));
    // The 0.9 was stored for Clean when the channel was left, although 303 held 0.5 in the
    // meantime.
    EXPECT_NEAR(controller->getParamNormalized(303), 0.9, 1e-7);

    // The remembered channel: only the edit of 300, no restart.
    handler->clear();
    ASSERT_TRUE(controller->selectAmpChannel(0));
    edited.clear();
    for (const HandlerCall& c : calls(HandlerCall::kPerformEdit)) edited.push_back(c.id);
    EXPECT_EQ(edited, std::vector<ParamID>{300});
    EXPECT_TRUE(calls(HandlerCall::kRestartComponent).empty());

    handler->clear();
    // An index just past the last channel and a negative one are refused before any edit reaches
    // the host.
    EXPECT_FALSE(controller->selectAmpChannel(3));
    EXPECT_FALSE(controller->selectAmpChannel(-1));
    EXPECT_TRUE(handler->calls().empty());
}

TEST_F(AmpParameters, RestartOnlyForAChangeWithNotifyAndAHandler) {
    start(true);
    // Clean -> Lead, same amp: titles and ranges change, switches do not.
    handler->clear();
    // Setting the parameter directly also retitles the knobs; it does not need selectAmpChannel.
    // 1/31 is channel 1.
    controller->setParamNormalized(300, 1.0 / 31.0);
    ASSERT_EQ(calls(HandlerCall::kRestartComponent).size(), 1u);
    EXPECT_EQ(calls(HandlerCall::kRestartComponent)[0].flags, kParamValuesChanged | kParamTitlesChanged);
    EXPECT_EQ(title(303), "Amp Tight");

    // Nothing changed: no restart; notify off: none either.
    handler->clear();
    controller->updateAmpParameterTitles(true);
    controller->setParamNormalized(300, 0.0);
    // Going back to Clean changed titles again, so its restart is dropped before the next check.
    handler->clear();
    // With the remembered channel forced to differ from the current one, there is still no
    // restart: what counts is whether a title or range really changed.
    controller->amp().rememberedAmpChannel = 1;  // titles are those of Clean already
    controller->updateAmpParameterTitles(true);
    EXPECT_TRUE(calls(HandlerCall::kRestartComponent).empty());

    // Without a handler the titles change all the same.
    controller->setComponentHandler(nullptr);
    controller->setParamNormalized(300, 2.0 / 31.0);
    EXPECT_EQ(title(302), "Amp Drive");
    // The recorder was emptied before the handler was taken away, so a call here could come only
    // from a controller still using it.
    EXPECT_TRUE(calls(HandlerCall::kRestartComponent).empty());
}

TEST_F(AmpParameters, TitleChangeAloneRestartsWithTitleFlag) {
    start(true);
    // Lead made a copy of Clean with one knob renamed: only a title differs.
    controller->channels[1].knobs = controller->channels[0].knobs;
    // Copying all knobs first makes the ranges equal, and then the label of the seventh knob is
    // the one difference left.
    controller->channels[1].knobs[6].label = "Focus";
    handler->clear();
    controller->setParamNormalized(300, 1.0 / 31.0);
    ASSERT_EQ(calls(HandlerCall::kRestartComponent).size(), 1u);
    // With equal ranges the value texts stay right, so the values flag must not be raised.
    EXPECT_EQ(calls(HandlerCall::kRestartComponent)[0].flags, kParamTitlesChanged);
}

TEST_F(AmpParameters, EmptyCatalogue) {
    start(false);
    // Without channels there is no current one, and -1 says so.
    EXPECT_EQ(controller->currentAmpChannel(), -1);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(title(302 + static_cast<ParamID>(k)), "Amp Knob " + std::to_string(k + 1));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(title(314 + static_cast<ParamID>(j)), "Amp Switch " + std::to_string(j + 1));
    handler->clear();
    EXPECT_FALSE(controller->selectAmpChannel(0));
    // Applying a change with no channel behind it returns zero and must not reach the host.
    EXPECT_EQ(controller->applyAmpChannelChange(), 0u);
    EXPECT_TRUE(handler->calls().empty());
    EXPECT_EQ(valueText(314, 0), "--");
}

TEST_F(AmpParameters, ChannelChangeDropsAKeptAmpSectionUnlessAPresetIsApplied) {
    start(true);
    const nlohmann::json kept = {{"package", "missing"}};
    controller->presets().dormantAmp = kept;
    controller->presets().presetNotes = {"amp not installed"};
    // While a preset is being applied, a channel change must leave the kept amp section and its
    // notes alone.
    controller->presets().applyingPreset = true;
    ASSERT_TRUE(controller->selectAmpChannel(1));
    EXPECT_EQ(controller->presets().dormantAmp, kept);
    EXPECT_EQ(controller->presets().presetNotes.size(), 1u);

    controller->presets().applyingPreset = false;
    ASSERT_TRUE(controller->selectAmpChannel(2));
    // Outside a preset, choosing a channel replaces the kept section, and the notes go with it.
    EXPECT_TRUE(controller->presets().dormantAmp.is_null());
    EXPECT_TRUE(controller->presets().presetNotes.empty());

    // Without a kept section the notes stay.
    controller->presets().presetNotes = {"note"};
    ASSERT_TRUE(controller->selectAmpChannel(0));
    EXPECT_EQ(controller->presets().presetNotes.size(), 1u);
}

}  // namespace
