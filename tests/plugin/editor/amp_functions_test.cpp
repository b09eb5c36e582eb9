// The amp descriptions and selections the page reads, over a small
// hand-made catalogue and model, and the query answers.

#include "plugin/editor/amp_functions.h"

#include <gtest/gtest.h>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/query_json.h"
#include "sdk/vst3/host/host_message.h"

using nlohmann::json;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

vesh::KnobInfo knob(const char* name, float lo, float hi) {
    vesh::KnobInfo k;
    k.name = name;
    k.trainLo = lo;
    k.trainHi = hi;
    return k;
}

OlvarenVesh::AmpParamModel twoAmps() {
    OlvarenVesh::AmpParamModel model;
    for (int i = 0; i < 3; ++i) {
        OlvarenVesh::AmpSlot slot;
        slot.channelId = "ch" + std::to_string(i);
        slot.group = i < 2 ? 0 : 1;
        slot.knobCount = 2;
        slot.unsharedMask = 0b10;
        model.slots.push_back(slot);
    }
    OlvarenVesh::AmpGroup first;
    first.key = "first";
    first.slots = {0, 1};
    first.packageId = "pkg.first";
    first.switches.push_back({"bright", "Bright", {"off", "on"}, {"Off"}, 1});
    OlvarenVesh::AmpGroup second;
    second.key = "second";
    second.slots = {2};
    model.groups = {first, second};
    return model;
}

}  // namespace

TEST(AmpFunctions, ChannelsShowExtraKnobsAndClampedPercentRanges) {
    OlvarenVesh::AmpChannel channel;
    channel.channelId = "ch0";
    channel.knobs = {knob("gain", 0.25f, 0.75f), knob("bass", -0.5f, 1.5f), knob("air", 0.0f, 1.0f)};
    channel.selectorMask = 0b01;
    channel.packageIndex = 0;
    const json channels = OlvarenVesh::ampChannelsJson({channel}, twoAmps());
    ASSERT_EQ(channels.size(), 1u);
    const json& knobs = channels[0]["knobs"];
    struct Case {
        std::size_t k;
        int generic;
        double min, max;
    };
    const Case cases[] = {{0, 0, 25, 75}, {1, 1, 0, 100}, {2, -1, 0, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(knobs[c.k]["generic"], c.generic) << c.k;
        EXPECT_DOUBLE_EQ(knobs[c.k]["displayMin"].get<double>(), c.min) << c.k;
        EXPECT_DOUBLE_EQ(knobs[c.k]["displayMax"].get<double>(), c.max) << c.k;
        EXPECT_EQ(knobs[c.k]["unit"], "%");
    }
    EXPECT_EQ(channels[0]["available"][1], true);
    EXPECT_EQ(channels[0]["available"][2], false);
    EXPECT_EQ(channels[0]["perChannel"][1], true);
    EXPECT_EQ(channels[0]["switchEnabled"], json::array({true, false, false, false}));
    EXPECT_EQ(channels[0]["package"], true);
}

TEST(AmpFunctions, StaleOrMissingMemoryReportsTheFirstChannel) {
    const auto model = twoAmps();
    const json amps = OlvarenVesh::ampsJson(model, {-1, 0});
    ASSERT_EQ(amps.size(), 2u);
    EXPECT_EQ(amps[0]["lastChannel"], 0);
    EXPECT_EQ(amps[1]["lastChannel"], 2);
    EXPECT_EQ(OlvarenVesh::ampsJson(model, {1, 2})[0]["lastChannel"], 1);
    EXPECT_EQ(amps[0]["package"], json({{"id", "pkg.first"}, {"kind", ""}, {"version", ""}}));
    EXPECT_TRUE(amps[1]["package"].is_null());
    EXPECT_EQ(amps[0]["switches"][0]["options"],
              json::array({{{"id", "off"}, {"label", "Off"}}, {{"id", "on"}, {"label", ""}}}));
    EXPECT_EQ(amps[0]["channels"], json::array({0, 1}));

    EXPECT_EQ(OlvarenVesh::channelToSelect(model, 1, 0), 2);
    EXPECT_EQ(OlvarenVesh::channelToSelect(model, 0, -1), 0);
    EXPECT_EQ(OlvarenVesh::channelToSelect(model, 9, 0), -1);
    EXPECT_EQ(OlvarenVesh::channelToSelect(model, -1, 0), -1);
}

TEST(AmpFunctions, BadIndexesFailWithTheirChannel) {
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    EXPECT_EQ(OlvarenVesh::uiSelectAmpChannel(*controller, json::array({99})), json({{"channel", 99}, {"ok", false}}));
    EXPECT_EQ(OlvarenVesh::uiSelectAmp(*controller, json::array({99})), json({{"channel", -1}, {"ok", false}}));
    EXPECT_EQ(OlvarenVesh::uiGetAmpPanel(json::array({-1})), json({{"ok", false}}));
    EXPECT_EQ(OlvarenVesh::uiGetAmpPanel(json::array()), json({{"ok", false}}));
    EXPECT_EQ(OlvarenVesh::lastChannelOf(*controller, 32), -1);
    EXPECT_EQ(OlvarenVesh::lastChannelOf(*controller, -1), -1);
}

TEST(QueryJson, NamedAnswersMatchThePageFunctions) {
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    EXPECT_EQ(OlvarenVesh::queryJson("getAmps", *controller), OlvarenVesh::uiGetAmps(*controller).dump());
    EXPECT_EQ(OlvarenVesh::queryJson("getAmpChannels", *controller), OlvarenVesh::uiGetAmpChannels().dump());
    EXPECT_TRUE(json::parse(OlvarenVesh::queryJson("ampCatalog", *controller)).contains("dirs"));
    EXPECT_TRUE(json::parse(OlvarenVesh::queryJson("libInfo", *controller)).contains("root"));
    EXPECT_EQ(OlvarenVesh::queryJson("GetAmps", *controller), "");
    EXPECT_EQ(OlvarenVesh::queryJson(std::string(65, 'g'), *controller), "");
}

TEST(QueryJson, VeshQueryMessageCarriesTheAnswerAsResult) {
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    struct Case {
        std::string fn;
        bool handled;
    };
    const Case cases[] = {{"getAmps", true}, {"getChain", true}, {"GetAmps", false}, {std::string(65, 'g'), false}};
    for (const Case& c : cases) {
        IPtr<Steinberg::Vst::Host::HostMessage> m = owned(new Steinberg::Vst::Host::HostMessage());
        m->setMessageID("VeshQuery");
        m->getAttributes()->setBinary("fn", c.fn.data(), static_cast<Steinberg::uint32>(c.fn.size()));
        EXPECT_EQ(controller->notify(m) == Steinberg::kResultOk, c.handled) << c.fn;
        const void* data = nullptr;
        Steinberg::uint32 size = 0;
        const bool hasResult = m->getAttributes()->getBinary("result", data, size) == Steinberg::kResultOk && data;
        EXPECT_EQ(hasResult, c.handled) << c.fn;
        if (hasResult && c.fn == "getAmps")
            EXPECT_EQ(std::string(static_cast<const char*>(data), size), OlvarenVesh::uiGetAmps(*controller).dump());
    }
}
