// The amp descriptions and selections the page reads, over a small
// hand-made catalogue and model, and the query answers.

#include "plugin/editor/amp_functions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/amp/catalogue/panel_layout.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/query_json.h"
#include "sdk/vst3/host/host_message.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_check.h"

using nlohmann::json;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

// Sets the name and the trained range, given as fractions of the knob's travel; the other fields
// keep their defaults.
vesh::KnobInfo knob(const char* name, float lo, float hi) {
    vesh::KnobInfo k;
    k.name = name;
    k.trainLo = lo;
    k.trainHi = hi;
    return k;
}

// Three channels in two amps: the first owns channels 0 and 1, the second owns channel 2. The
// relation is stored twice, as slot.group and as the group's slots, and a change here has to keep
// both in step.
OlvarenVesh::AmpParamModel twoAmps() {
    OlvarenVesh::AmpParamModel model;
    for (int i = 0; i < 3; ++i) {
        OlvarenVesh::AmpSlot slot;
        slot.channelId = "ch" + std::to_string(i);
        slot.group = i < 2 ? 0 : 1;
        slot.knobCount = 2;
        // Bit 1 marks the second knob as kept per channel, which the page sees as perChannel[1].
        slot.unsharedMask = 0b10;
        model.slots.push_back(slot);
    }
    OlvarenVesh::AmpGroup first;
    first.key = "first";
    first.slots = {0, 1};
    // Only the first amp names a package; the second must therefore be reported with a null one.
    first.packageId = "pkg.first";
    // Two option ids but a single label, so "on" has to be reported with an empty label instead of
    // reading past the end of the labels.
    first.switches.push_back({"bright", "Bright", {"off", "on"}, {"Off"}, 1});
    OlvarenVesh::AmpGroup second;
    second.key = "second";
    second.slots = {2};
    model.groups = {first, second};
    return model;
}

// The answer of a VeshQuery message to the controller; empty when the
// controller left it unhandled or gave no result.
std::string queryThroughMessage(OlvarenVesh::OlvarenVeshController& controller, const std::string& fn) {
    IPtr<Steinberg::Vst::Host::HostMessage> m = owned(new Steinberg::Vst::Host::HostMessage());
    m->setMessageID("VeshQuery");
    m->getAttributes()->setBinary("fn", fn.data(), static_cast<Steinberg::uint32>(fn.size()));
    if (controller.notify(m) != Steinberg::kResultOk) return {};
    const void* data = nullptr;
    Steinberg::uint32 size = 0;
    if (m->getAttributes()->getBinary("result", data, size) != Steinberg::kResultOk || !data) return {};
    // Copied by length, because the bytes belong to the message, which is released on return.
    return std::string(static_cast<const char*>(data), size);
}

// A model pair whose name is not UTF-8 and whose files do not parse: the
// engine's message quotes the raw file name into the catalogue's log.
[[noreturn]] void ampCatalogWithRawBytesChild() {
    vesh::test::TempDir dir;
    // The bytes FF and FE cannot occur in UTF-8, and a lone "{" is cut-off JSON, so both files of
    // the pair are found but cannot be loaded.
    dir.write("models/\xff\xfe.eco.nam", "{");
    dir.write("models/\xff\xfe.hq.nam", "{");
    // The folders must be set before the controller exists and the query runs, since a later
    // change would come after the scan.
    vesh::test::ScopedEnv amps("VESH_AMPS_DIR", (dir / "amps").string());
    vesh::test::ScopedEnv models("VESH_MODELS_DIR", (dir / "models").string());
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    const std::string text = queryThroughMessage(*controller, "ampCatalog");
    CHILD_CHECK(!text.empty());
    CHILD_CHECK(text.find('\xff') == std::string::npos && text.find('\xfe') == std::string::npos);
    // With exceptions turned off a bad answer gives a discarded value, which is not an object, so
    // the check below reports it instead of an uncaught exception.
    const json answer = json::parse(text, nullptr, false);
    CHILD_CHECK(answer.is_object() && answer["log"].is_string());
    const std::string log = answer["log"];
    // One replacement character stands for each bad byte, so the two-byte name becomes two of
    // them, in the entry's name and again in the quoted file name. Comparing with 0 requires the
    // log to begin with this entry.
    CHILD_CHECK(log.find("\xEF\xBF\xBD\xEF\xBF\xBD: skipped: \xEF\xBF\xBD\xEF\xBF\xBD.") == 0);
    std::_Exit(0);
}

}  // namespace

TEST(AmpFunctions, ChannelsShowExtraKnobsAndClampedPercentRanges) {
    OlvarenVesh::AmpChannel channel;
    channel.channelId = "ch0";
    // The ranges cover the three outcomes: 0.25 to 0.75 becomes 25 to 75 percent, -0.5 to 1.5 is
    // clamped to 0 to 100, and "air" is a third knob where the slot has only two.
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
    // generic is the position among the amp's shared knobs, or -1 for a knob beyond them, such as
    // the third one here.
    const Case cases[] = {{0, 0, 25, 75}, {1, 1, 0, 100}, {2, -1, 0, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(knobs[c.k]["generic"], c.generic) << c.k;
        EXPECT_DOUBLE_EQ(knobs[c.k]["displayMin"].get<double>(), c.min) << c.k;
        EXPECT_DOUBLE_EQ(knobs[c.k]["displayMax"].get<double>(), c.max) << c.k;
        EXPECT_EQ(knobs[c.k]["unit"], "%");
    }
    EXPECT_EQ(channels[0]["available"][1], true);
    // Position 2 is not available although the channel has a third knob: the slot's knobCount is
    // 2.
    EXPECT_EQ(channels[0]["available"][2], false);
    EXPECT_EQ(channels[0]["perChannel"][1], true);
    // selectorMask has only bit 0 set, so just the first of the four switch positions is enabled.
    EXPECT_EQ(channels[0]["switchEnabled"], json::array({true, false, false, false}));
    EXPECT_EQ(channels[0]["package"], true);
}

TEST(AmpFunctions, StaleOrMissingMemoryReportsTheFirstChannel) {
    const auto model = twoAmps();
    // One remembered channel per amp. The first has none (-1); the second remembers 0, which
    // belongs to the other amp, so it falls back to its own first channel, 2.
    const json amps = OlvarenVesh::ampsJson(model, {-1, 0});
    ASSERT_EQ(amps.size(), 2u);
    EXPECT_EQ(amps[0]["lastChannel"], 0);
    EXPECT_EQ(amps[1]["lastChannel"], 2);
    // Channel 1 does belong to the first amp, so this memory is kept.
    EXPECT_EQ(OlvarenVesh::ampsJson(model, {1, 2})[0]["lastChannel"], 1);
    EXPECT_EQ(amps[0]["package"], json({{"id", "pkg.first"}, {"kind", ""}, {"version", ""}}));
    EXPECT_TRUE(amps[1]["package"].is_null());
    EXPECT_EQ(amps[0]["switches"][0]["options"],
              json::array({{{"id", "off"}, {"label", "Off"}}, {{"id", "on"}, {"label", ""}}}));
    EXPECT_EQ(amps[0]["channels"], json::array({0, 1}));

    // The arguments are the model, the amp and the remembered channel. The same fallback applies
    // as in ampsJson, while an amp outside the model gives -1, so no channel is chosen on its
    // behalf.
    EXPECT_EQ(OlvarenVesh::channelToSelect(model, 1, 0), 2);
    EXPECT_EQ(OlvarenVesh::channelToSelect(model, 0, -1), 0);
    EXPECT_EQ(OlvarenVesh::channelToSelect(model, 9, 0), -1);
    EXPECT_EQ(OlvarenVesh::channelToSelect(model, -1, 0), -1);
}

TEST(AmpFunctions, BadIndexesFailWithTheirChannel) {
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    // The failed answer repeats the channel that was asked for. For an amp it carries -1, because
    // no channel could be worked out from a bad amp index.
    EXPECT_EQ(OlvarenVesh::uiSelectAmpChannel(*controller, json::array({99})), json({{"channel", 99}, {"ok", false}}));
    EXPECT_EQ(OlvarenVesh::uiSelectAmp(*controller, json::array({99})), json({{"channel", -1}, {"ok", false}}));
    EXPECT_EQ(OlvarenVesh::uiGetAmpPanel(json::array({-1})), json({{"ok", false}}));
    // A call without arguments is answered like one with a bad index, not with an exception.
    EXPECT_EQ(OlvarenVesh::uiGetAmpPanel(json::array()), json({{"ok", false}}));
    EXPECT_EQ(OlvarenVesh::lastChannelOf(*controller, 32), -1);
    EXPECT_EQ(OlvarenVesh::lastChannelOf(*controller, -1), -1);
}

TEST(AmpFunctions, BundledDemoPanelLoadsWithItsBase) {
    // Reads the panels from the built plug-in bundle, so the bundle must have been built before
    // this test runs.
    const std::string panels = std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3/Contents/Resources/panels";
    const json answer = OlvarenVesh::loadPanelLayout(panels, "demo");
    EXPECT_EQ(answer["ok"], true) << answer.dump();
    EXPECT_EQ(answer["id"], "demo");
    EXPECT_EQ(answer["base"], "panels/demo/");
    EXPECT_EQ(answer["layout"]["schema"], "vesh.panel/1");
}

TEST(QueryJson, NamedAnswersMatchThePageFunctions) {
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    // The query must give the same text as the page's own function, so a caller can rely on
    // either. For the catalogue and library answers only one expected key is checked.
    EXPECT_EQ(OlvarenVesh::queryJson("getAmps", *controller), OlvarenVesh::uiGetAmps(*controller).dump());
    EXPECT_EQ(OlvarenVesh::queryJson("getAmpChannels", *controller), OlvarenVesh::uiGetAmpChannels().dump());
    EXPECT_TRUE(json::parse(OlvarenVesh::queryJson("ampCatalog", *controller)).contains("dirs"));
    EXPECT_TRUE(json::parse(OlvarenVesh::queryJson("libInfo", *controller)).contains("root"));
    // Names are matched with their case, and an unknown or overlong name gives an empty string,
    // not an error object.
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
        // A refused name must leave both signs of failure: a result other than kResultOk and no
        // "result" attribute on the message.
        EXPECT_EQ(controller->notify(m) == Steinberg::kResultOk, c.handled) << c.fn;
        const void* data = nullptr;
        Steinberg::uint32 size = 0;
        const bool hasResult = m->getAttributes()->getBinary("result", data, size) == Steinberg::kResultOk && data;
        EXPECT_EQ(hasResult, c.handled) << c.fn;
        if (hasResult && c.fn == "getAmps")
            EXPECT_EQ(std::string(static_cast<const char*>(data), size), OlvarenVesh::uiGetAmps(*controller).dump());
    }
}

// The catalogue is scanned once per process, so the scan runs in a fresh
// one with its folders pointed at the fixture.
TEST(QueryJson, AmpCatalogAnswersBytesThatAreNotUtf8WithReplacementCharacters) {
    // The threadsafe style starts the test program again for the child instead of only forking, so
    // a scan already made by an earlier test is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any error output; only the exit code decides.
    EXPECT_EXIT(ampCatalogWithRawBytesChild(), ::testing::ExitedWithCode(0), "");
}
