/*
 * Gives controller suites a small amp catalogue held in memory. CatalogueController overrides the
 * two catalogue accessors to return its own members, and fillTestCatalogue fills these: channels
 * first, then the model built from them, then the switches on the model's groups. The fixture owns
 * the host, handler and controller. A test calls start once before it queries anything, since
 * start fills the catalogue before initialize runs; without the catalogue both members stay empty.
 */
#pragma once

// A controller over a small amp catalogue built in the test: amp "one" with
// channels Clean (7 knobs) and Lead (3 knobs, Gain shared by name) and a
// two-option switch, amp "two" with one channel (2 knobs) and a
// four-option switch. The IR folder is the cab query fixture's.

#include <string>
#include <vector>

#include "plugin/amp/params/amp_param_model.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/helpers/string_convert.h"
#include "sdk/vst3/host/component_handler.h"
#include "sdk/vst3/host/host_application.h"
#include "tests/plugin/cab/packs/cab_query_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vesh::test {

class CatalogueController : public OlvarenVesh::OlvarenVeshController {
public:
    using OlvarenVeshController::componentHandler;
    using OlvarenVeshController::parameters;

    // The model is built from these channels, so a change here needs a new build to keep the two
    // in step.
    std::vector<OlvarenVesh::AmpChannel> channels;
    OlvarenVesh::AmpParamModel model;

    const std::vector<OlvarenVesh::AmpChannel>& catalogueChannels() const override { return channels; }
    const OlvarenVesh::AmpParamModel& catalogueModel() const override { return model; }
};

inline vesh::KnobInfo knob(const std::string& name, const std::string& label, float lo, float hi) {
    vesh::KnobInfo k;
    k.name = name;
    k.label = label;
    k.trainLo = lo;
    k.trainHi = hi;
    return k;
}

// Uses the amp name as the amp's id and the prefix of the channel id: "one" and "Clean" give
// "one_Clean".
inline OlvarenVesh::AmpChannel channel(const std::string& amp, const std::string& name,
                                       std::vector<vesh::KnobInfo> knobs) {
    OlvarenVesh::AmpChannel c;
    c.channelId = amp + "_" + name;
    c.displayName = amp + " " + name;
    c.ampId = amp;
    c.ampDisplayName = amp;
    c.channelDisplayName = name;
    c.knobs = std::move(knobs);
    return c;
}

inline OlvarenVesh::AmpSwitch ampSwitch(const std::string& label, std::vector<std::string> options, int def) {
    OlvarenVesh::AmpSwitch s;
    s.id = label;
    s.label = label;
    // The ids copy the options before the next line moves them away; swapping the two lines would
    // leave the ids empty.
    s.optionIds = options;
    s.optionLabels = std::move(options);
    s.defaultOption = def;
    return s;
}

inline void fillTestCatalogue(CatalogueController& c) {
    c.channels = {
        channel("one", "Clean",
                {knob("gain", "Gain", 0.2f, 0.8f), knob("bass", "Bass", 0, 1), knob("middle", "Middle", 0, 1),
                 knob("treble", "Treble", 0, 1), knob("presence", "Presence", 0, 1), knob("master", "Master", 0, 1),
                 knob("depth", "Depth", 0, 0.5f)}),
        channel("one", "Lead", {knob("gain", "Gain", 0.2f, 0.8f), knob("tight", "Tight", 0, 1), knob("master", "Master", 0, 1)}),
        channel("two", "Solo", {knob("drive", "Drive", 0, 1), knob("level", "Level", 0, 1)}),
    };
    std::vector<vesh::ChannelInfo> infos(c.channels.begin(), c.channels.end());
    c.model = OlvarenVesh::AmpParamModel::build(infos);
    // Switches are attached after the build, matched by group key. The last argument is an option
    // index: 1 selects "On", 2 selects "C".
    for (OlvarenVesh::AmpGroup& group : c.model.groups) {
        if (group.key == "one") group.switches = {ampSwitch("Boost", {"Off", "On"}, 1)};
        if (group.key == "two") group.switches = {ampSwitch("Voice", {"A", "B", "C", "D"}, 2)};
    }
}

inline std::string text16(const Steinberg::Vst::TChar* text) {
    return Steinberg::Vst::StringConvert::toUtf8(text, 128);
}

// Suites over an initialised controller; `withCatalogue` picks the test
// catalogue or an empty one.
class ControllerWithCatalogue : public CabQueryTest {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it.
    void start(bool withCatalogue) {
        if (withCatalogue) fillTestCatalogue(*controller);
        ASSERT_EQ(controller->initialize(host->unknownCast()), Steinberg::kResultOk);
        ASSERT_EQ(controller->setComponentHandler(handler), Steinberg::kResultOk);
    }
    void TearDown() override { controller->terminate(); }

    std::string valueText(Steinberg::Vst::ParamID id, double v) {
        // Zeroed, so a call that writes nothing yields an empty string.
        Steinberg::Vst::String128 out{};
        controller->getParamStringByValue(id, v, out);
        return text16(out);
    }
    std::string title(Steinberg::Vst::ParamID id) {
        Steinberg::Vst::ParameterInfo info{};
        controller->getParameterInfoByTag(id, info);
        return text16(info.title);
    }

    TempDir dir;
    // Declared after dir, whose path it needs, and before the controller, so the variable is set
    // when the controller is constructed.
    ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    Steinberg::IPtr<Steinberg::Vst::Host::HostApplication> host =
        Steinberg::owned(new Steinberg::Vst::Host::HostApplication());
    Steinberg::IPtr<Steinberg::Vst::Host::ComponentHandler> handler =
        Steinberg::owned(new Steinberg::Vst::Host::ComponentHandler());
    Steinberg::IPtr<CatalogueController> controller = Steinberg::owned(new CatalogueController());
};

}  // namespace vesh::test
