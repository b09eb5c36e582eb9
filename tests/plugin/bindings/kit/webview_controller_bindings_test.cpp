// The kit's 13 parameter functions through the call protocol, on the real
// edit controller with a recording host.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/bindings/kit/webview.h"
#include "plugin/bindings/kit/webview_controller_bindings.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "sdk/vst3/helpers/string_convert.h"
#include "sdk/vst3/host/component_handler.h"
#include "sdk/vst3/host/host_application.h"
#include "tests/plugin/controller/controller_test_support.h"
#include "tests/plugin/editor/page_call.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

constexpr ParamID kKnob = 7302;    // shaped like an amp knob: 0 to 10 "%"
constexpr ParamID kToggle = 7201;  // one step

// Derived from the real controller so that the tests can add parameters to its own container, next
// to those it registers itself.
class KitController : public OlvarenVesh::OlvarenVeshController {
public:
    // Call it after initialize(). The parameters test finds these two at positions count - 2 and
    // count - 1, so nothing may be registered after them.
    void addTestParameters() {
        // The default is given as a plain value: 5.0 in the range 0 to 10 is 0.5 normalized, the
        // number the page gets back.
        auto* knob = new RangeParameter(u"Amp Knob 1", kKnob, u"%", 0.0, 10.0, 5.0);
        // One decimal place gives the texts the tests compare, "5.0" and "7.5".
        knob->setPrecision(1);
        parameters.addParameter(knob);
        parameters.addParameter(u"Gate", nullptr, 1, 0.0, ParameterInfo::kCanAutomate, static_cast<int32>(kToggle));
    }
};

class KitBindings : public ::testing::Test {
protected:
    // The order matters: the controller is initialized before it gets its extra parameters and its
    // handler. The sink comes last and collects each script the page is told to run.
    void SetUp() override {
        ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
        controller->addTestParameters();
        ASSERT_EQ(controller->setComponentHandler(handler), kResultTrue);
        kit.Bind(&page);
        page.setScriptSink([this](const std::string& s) { scripts.push_back(s); });
    }
    void TearDown() override { controller->terminate(); }

    // Calls by name through the page, so a test also covers how the bound function checks and
    // converts its JSON arguments.
    json call(const std::string& name, const json& params) { return vesh::test::callPage(page, name, params); }

    vesh::test::TempDir dir;
    // Members are built in this order, so the temporary folder exists before its path is used, and
    // the variable is set before the controller is created. The settings then stay out of the
    // user's own file.
    vesh::test::ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    IPtr<Host::HostApplication> host = owned(new Host::HostApplication());
    IPtr<Host::ComponentHandler> handler = owned(new Host::ComponentHandler());
    IPtr<KitController> controller = owned(new KitController());
    // Holds a plain pointer to the controller, so it is declared after it and destroyed before it.
    // The page below goes first of the three.
    vstwebview::WebviewControllerBindings kit{controller.get()};
    vstwebview::Webview page;
    std::vector<std::string> scripts;
};

}  // namespace

TEST_F(KitBindings, ParameterObjectsDescribeTitleRangeAndValue) {
    const json knob = call("getParameterObject", json::array({kKnob}));
    EXPECT_EQ(knob["id"], kKnob);
    EXPECT_EQ(knob["title"], "Amp Knob 1");
    EXPECT_EQ(knob["shortTitle"], "");
    EXPECT_EQ(knob["units"], "%");
    EXPECT_EQ(knob["stepCount"], 0);
    EXPECT_DOUBLE_EQ(knob["defaultNormalized"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(knob["normalized"].get<double>(), 0.5);
    EXPECT_EQ(knob["display"], "5.0");
    EXPECT_EQ(knob["flags"], ParameterInfo::kCanAutomate);
    EXPECT_EQ(knob["unitId"], kRootUnitId);
    // A quarter of the range 0 to 10 is 2.5 plain.
    EXPECT_EQ(call("normalizedParamToPlain", json::array({kKnob, 0.25})), json(2.5));
    EXPECT_EQ(call("getParamNormalized", json::array({kKnob})), json(0.5));

    const int32 count = controller->getParameterCount();
    EXPECT_EQ(call("getParameterCount", json::array()), json(count));
    const json all = call("getParameterObjects", json::array());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(count));
    // The knob was added second to last, and its entry in the list equals the object fetched
    // alone.
    EXPECT_EQ(all[static_cast<std::size_t>(count - 2)], knob);  // registration order
    EXPECT_EQ(all[static_cast<std::size_t>(count - 1)]["display"], "Off");
}

TEST_F(KitBindings, EditsReachTheComponentHandlerInOrder) {
    EXPECT_EQ(call("beginEdit", json::array({kKnob})), json(true));
    EXPECT_EQ(call("performEdit", json::array({kKnob, 0.8})), json(true));
    EXPECT_EQ(call("endEdit", json::array({kKnob})), json(true));
    const auto& calls = handler->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Host::HandlerCall::kBeginEdit);
    EXPECT_EQ(calls[1].kind, Host::HandlerCall::kPerformEdit);
    // The handler gets the normalized value as the page sent it, not the plain 8.0.
    EXPECT_DOUBLE_EQ(calls[1].value, 0.8);
    EXPECT_EQ(calls[2].kind, Host::HandlerCall::kEndEdit);
    for (const auto& c : calls) EXPECT_EQ(c.id, kKnob);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kKnob), 0.8);  // performEdit also sets the value

    // setParamNormalized changes the controller only.
    handler->clear();
    EXPECT_EQ(call("setParamNormalized", json::array({kKnob, 0.1})), json(true));
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kKnob), 0.1);
    EXPECT_TRUE(handler->calls().empty());
    // Values just outside 0 to 1 are refused, not clamped, and neither text nor null is converted
    // to a number.
    for (const json& bad : {json(1.5), json(-0.1), json("0.5"), json(nullptr)}) {
        EXPECT_EQ(call("setParamNormalized", json::array({kKnob, bad})), json(false)) << bad.dump();
        EXPECT_EQ(call("performEdit", json::array({kKnob, bad})), json(false)) << bad.dump();
    }
    // Still the value from before the loop: a refused performEdit changes neither the controller
    // nor the handler's record.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kKnob), 0.1);
    EXPECT_TRUE(handler->calls().empty());
}

TEST_F(KitBindings, ASubscribedChangeRunsOneNotification) {
    controller->setParamNormalized(kKnob, 0.3);
    EXPECT_TRUE(scripts.empty());  // not subscribed yet
    EXPECT_EQ(call("subscribeParameter", json::array({kKnob})), json(true));
    EXPECT_EQ(call("subscribeParameter", json::array({kKnob})), json(true));  // once is enough
    // One script despite two subscriptions: subscribing again adds no second notification.
    controller->setParamNormalized(kKnob, 0.75);
    ASSERT_EQ(scripts.size(), 1u);
    // The object's keys come out in alphabetical order, and the display is the plain value: 0.75
    // of 10 is "7.5". The script tests for the function first, so a page without it raises no
    // error.
    EXPECT_EQ(scripts[0], R"(if(typeof notifyParameterChange==="function")notifyParameterChange()"
                          R"({"display":"7.5","id":7302,"normalized":0.75});)");
    controller->setParamNormalized(kKnob, 0.75);  // no change, no script
    // This does change the toggle, from 0 to 1, so the silence comes from the missing
    // subscription.
    controller->setParamNormalized(kToggle, 1.0);  // not subscribed
    EXPECT_EQ(scripts.size(), 1u);

    // A closed web view is told nothing more.
    {
        // Bound and then destroyed at the end of the block, while the first page stays open.
        vstwebview::Webview second;
        kit.Bind(&second);
    }
    controller->setParamNormalized(kKnob, 0.5);
    // One more than before: the first page keeps its notification after the second one has closed.
    EXPECT_EQ(scripts.size(), 2u);
}

TEST_F(KitBindings, BadIdsAnswerNullOrFalse) {
    // An unknown id, a negative one, a fraction, a text, null and 2^32. The last is one more than
    // a 32-bit id can hold and would turn into 0 if it were simply cut down, as -1 would turn into
    // 4294967295.
    const json badIds[] = {999999, -1, 2.5, "7302", nullptr, 4294967296ULL};
    for (const json& id : badIds) {
        const std::string what = id.dump();
        // Functions that read answer null for a bad id; those that act answer false.
        EXPECT_EQ(call("getParameterObject", json::array({id})), json(nullptr)) << what;
        EXPECT_EQ(call("getParamNormalized", json::array({id})), json(nullptr)) << what;
        EXPECT_EQ(call("normalizedParamToPlain", json::array({id, 0.5})), json(nullptr)) << what;
        EXPECT_EQ(call("setParamNormalized", json::array({id, 0.5})), json(false)) << what;
        EXPECT_EQ(call("beginEdit", json::array({id})), json(false)) << what;
        EXPECT_EQ(call("performEdit", json::array({id, 0.5})), json(false)) << what;
        EXPECT_EQ(call("endEdit", json::array({id})), json(false)) << what;
        EXPECT_EQ(call("subscribeParameter", json::array({id})), json(false)) << what;
    }
    // A missing argument is treated like a bad id.
    EXPECT_EQ(call("getParameterObject", json::array()), json(nullptr));
    EXPECT_TRUE(handler->calls().empty());
    EXPECT_FALSE(kit.hasSubscriptions());
}

TEST_F(KitBindings, UnitsAndMessagesToTheProcessor) {
    EXPECT_EQ(call("getSelectedUnit", json::array()), json(kRootUnitId));
    EXPECT_EQ(call("selectUnit", json::array({0})), json(true));
    // A unit id sent as text is refused even when it spells a valid number.
    EXPECT_EQ(call("selectUnit", json::array({"0"})), json(false));

    // Not connected yet.
    EXPECT_EQ(call("sendMessage", json::array({"VeshPing", json::object()})), json(false));
    IPtr<vesh::test::RecordingPeer> peer = owned(new vesh::test::RecordingPeer());
    ASSERT_EQ(controller->connect(peer), kResultOk);
    // Drops anything that connecting may have sent, so the counts below start at zero.
    peer->received.clear();

    // Text, whole numbers and fractions are the attribute types accepted here.
    EXPECT_EQ(call("sendMessage", json::array({"VeshPing", {{"json", "{}"}, {"n", 3}, {"x", 0.5}}})), json(true));
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received[0].id, "VeshPing");

    // An id must be a text of 1 to 64 characters without a line break. The attributes must be an
    // object with non-empty keys, and a boolean or an array is no valid attribute value.
    const json refused[] = {
        json::array(),
        json::array({""}),
        json::array({std::string(65, 'a')}),
        json::array({"bad\nid"}),
        json::array({7}),
        json::array({"VeshPing", json::array()}),
        json::array({"VeshPing", {{"flag", true}}}),
        json::array({"VeshPing", {{"list", json::array()}}}),
        json::array({"VeshPing", {{"", 1}}}),
    };
    for (const json& args : refused) EXPECT_EQ(call("sendMessage", args), json(false)) << args.dump();
    EXPECT_EQ(peer->received.size(), 1u);
    // The longest id allowed; the list above has one of 65. It also shows that the attributes may
    // be left out.
    EXPECT_EQ(call("sendMessage", json::array({std::string(64, 'a')})), json(true));
    controller->disconnect(peer);
}
