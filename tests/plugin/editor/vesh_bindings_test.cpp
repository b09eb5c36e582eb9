// The plug-in's page functions and the query answers, over a controller
// whose dispatchers record what reaches them.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/bindings/kit/webview.h"
#include "plugin/bindings/kit/webview_controller_bindings.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/query_json.h"
#include "plugin/editor/vesh_bindings.h"
#include "tests/plugin/editor/page_call.h"

using nlohmann::json;
using Steinberg::IPtr;
using Steinberg::owned;
using vesh::test::callPage;

namespace {

// Stands in for the real controller by replacing its two dispatchers, so no preset or MIDI command
// runs. Each override notes which dispatcher was reached, the command name and the arguments, then
// answers with the dispatcher and command in one string. A test can thus check both directions:
// what arrived at the controller, and that the answer came back to the page unchanged.
class DispatchRecorder : public OlvarenVesh::OlvarenVeshController {
public:
    json presetCall(const std::string& fn, const json& args) override {
        calls.push_back({"preset", fn, args});
        return json{{"answer", "preset " + fn}};
    }
    json midiCall(const std::string& fn, const json& args) override {
        calls.push_back({"midi", fn, args});
        return json{{"answer", "midi " + fn}};
    }
    struct Call {
        std::string dispatcher;
        std::string fn;
        json args;
    };
    // Grows with every dispatch. The tests clear it before each page call, so a size of exactly 1
    // afterwards proves that the call was dispatched once and not twice.
    std::vector<Call> calls;
};

}  // namespace

TEST(VeshBindings, PresetPageFunctionsCallTheirPresetCommand) {
    // owned takes over the reference that new creates, and the IPtr releases it at the end of the
    // scope. The controller is declared before the bindings and the page so that it is destroyed
    // after them, since the bindings are given only its raw pointer.
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    vstwebview::Webview page;
    bindings.Bind(&page);
    struct Case {
        const char* page;
        const char* preset;
    };
    const Case cases[] = {
        {"getPresetState", "state"}, {"listPresets", "list"},    {"loadPreset", "load"},
        {"stepPreset", "step"},      {"savePreset", "save"},     {"savePresetAs", "saveAs"},
        {"renamePreset", "rename"},  {"deletePreset", "delete"}, {"getKnobReset", "knobReset"},
    };
    // A string, a number and a nested object, so that the comparison below shows the whole array
    // passing through with its types and order kept.
    const json args = json::array({"My Rig", 2, {{"k", true}}});
    for (const Case& c : cases) {
        controller->calls.clear();
        EXPECT_EQ(callPage(page, c.page, args), json({{"answer", std::string("preset ") + c.preset}})) << c.page;
        ASSERT_EQ(controller->calls.size(), 1u);
        EXPECT_EQ(controller->calls[0].dispatcher, "preset");
        EXPECT_EQ(controller->calls[0].fn, c.preset);
        EXPECT_EQ(controller->calls[0].args, args);
    }
    // Lookup is case-sensitive, and the controller's own command names, such as "state", are not
    // callable from the page.
    EXPECT_FALSE(page.isBound("getpresetstate"));
    EXPECT_FALSE(page.isBound("state"));
    EXPECT_EQ(bindings.controller(), controller.get());
}

TEST(VeshBindings, PresetFunctionsPassAnEmptyArrayForAnythingElse) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    vstwebview::Webview page;
    bindings.Bind(&page);
    // Null, an object, a string and a number: none is an array, so each must reach the dispatcher
    // as an empty array. Preset commands can therefore rely on getting an array, and the call
    // still goes through rather than being dropped.
    for (const json& args : {json(), json::object({{"a", 1}}), json("x"), json(3)}) {
        controller->calls.clear();
        callPage(page, "loadPreset", args);
        ASSERT_EQ(controller->calls.size(), 1u);
        EXPECT_EQ(controller->calls[0].args, json::array()) << args.dump();
    }
}

TEST(VeshBindings, VeshMidiTakesTheNameFromTheFirstElement) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    vstwebview::Webview page;
    bindings.Bind(&page);
    struct Case {
        json args;
        std::string fn;
        json rest;
    };
    // The first element is the command if it is a string, and the others become its arguments:
    // ["learn", {"kind": "param"}, 3] gives "learn" with [{"kind": "param"}, 3]. A first element
    // of another type is still used up, so [7, "x"] gives an empty name with ["x"]. An empty array
    // or a value that is no array gives an empty name and no arguments; an object's "fn" key is
    // not read.
    const Case cases[] = {
        {json::array({"learn", {{"kind", "param"}}, 3}), "learn", json::array({{{"kind", "param"}}, 3})},
        {json::array({"state"}), "state", json::array()},
        {json::array({7, "x"}), "", json::array({"x"})},
        {json::array(), "", json::array()},
        {json::object({{"fn", "state"}}), "", json::array()},
        {json(), "", json::array()},
    };
    for (const Case& c : cases) {
        controller->calls.clear();
        // Even an empty name is dispatched, so the answer is then "midi " with nothing after the
        // space.
        EXPECT_EQ(callPage(page, "veshMidi", c.args), json({{"answer", "midi " + c.fn}})) << c.args.dump();
        ASSERT_EQ(controller->calls.size(), 1u);
        EXPECT_EQ(controller->calls[0].dispatcher, "midi");
        EXPECT_EQ(controller->calls[0].fn, c.fn) << c.args.dump();
        EXPECT_EQ(controller->calls[0].args, c.rest) << c.args.dump();
    }
}

TEST(VeshBindings, VersionAndKeyForwardingAnswers) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    vstwebview::Webview page;
    bindings.Bind(&page);
    // The arguments are ignored; a page may pass anything and still gets the version.
    EXPECT_EQ(callPage(page, "getPluginVersion", json::array({1, "x"})), json("1.0.0.0"));
    // No native window: nothing to post to.
    EXPECT_EQ(callPage(page, "forwardKeyToHost", json::array({true, 65, false, false, false, false})), json(false));

    // Key forwarding can be bound without a controller or VeshBindings, and must then add just its
    // one name to the page.
    vstwebview::Webview keysOnly;
    OlvarenVesh::bindHostKeyForwarding(&keysOnly);
    EXPECT_EQ(keysOnly.boundNames(), std::vector<std::string>{"forwardKeyToHost"});
}

TEST(VeshBindings, BindingTwiceLeavesEachNameOnceAndTheLaterFunction) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    vstwebview::Webview page;
    bindings.Bind(&page);
    // A copy, so that the later comparison is with the list as it stood before the rebinding.
    const std::vector<std::string> first = page.boundNames();
    // Binding a name again replaces its function, shown by the answer 1. The second bindings.Bind
    // then puts the plug-in's own function back, and the name keeps its old place in the list.
    page.Bind("getPluginVersion", [](vstwebview::Webview*, int, const std::string&, const json&) { return json(1); });
    EXPECT_EQ(callPage(page, "getPluginVersion", json::array()), json(1));
    bindings.Bind(&page);
    EXPECT_EQ(page.boundNames(), first);
    EXPECT_EQ(callPage(page, "getPluginVersion", json::array()), json("1.0.0.0"));
}

// The registration order of the page protocol: the plug-in's 60 names and
// the kit's 13. Names bound so far must keep that order; the rest join at
// their place as their bodies are built.
TEST(VeshBindings, NamesBindInProtocolOrderAndNeverCollideWithTheKit) {
    const std::vector<std::string> protocol = {
        "getPluginVersion", "getAmpChannels", "getAmps", "getAmpPanel", "getAmpStatus", "selectAmpChannel",
        "selectAmp", "getFxTypes", "getFxLayout", "getCabSources", "describeCab", "getUserIr", "chooseUserIr",
        "clearUserIr", "veshChain", "veshChainChoose", "getCaptureSettings", "setCaptureSettings", "getUserIrInfo",
        "loadLibraryIr", "libInfo", "libList", "libSearch", "libSetFavorite", "libSetTags", "libTags", "libRecent",
        "libImport", "libExport", "libReveal", "tunerOpen", "getTuner", "getTunerSettings", "setTunerSettings",
        "getPresetState", "listPresets", "loadPreset", "stepPreset", "savePreset", "savePresetAs", "renamePreset",
        "deletePreset", "getKnobReset", "veshMidi", "getUiSize", "setUiScale", "forwardKeyToHost",
        "getUpdateStatus", "setUpdateCheckEnabled", "updateAction", "t3kStatus", "t3kOpenBrowser",
        "t3kCloseBrowser", "t3kOpenExternal", "t3kImportFiles", "t3kDropBegin", "t3kDropChunk", "t3kDropEnd",
        "t3kDropAbort", "t3kClearBrowserData",
    };
    // Guards the table itself: a forgotten comma would join two neighbouring literals into one
    // name and leave 59.
    ASSERT_EQ(protocol.size(), 60u);
    const std::vector<std::string> kit = {
        "getParameterObject", "getParameterObjects", "subscribeParameter", "setParamNormalized",
        "normalizedParamToPlain", "getParamNormalized", "beginEdit", "performEdit", "endEdit",
        "getParameterCount", "getSelectedUnit", "selectUnit", "sendMessage",
    };
    // Must hold before the loop, which indexes functionNames() up to the size of this list.
    ASSERT_EQ(vstwebview::WebviewControllerBindings::functionNames().size(), kit.size());
    for (std::size_t i = 0; i < kit.size(); ++i)
        EXPECT_EQ(vstwebview::WebviewControllerBindings::functionNames()[i], kit[i]);
    // Both sets share one page where the later binding wins, so a common name would silently
    // replace the kit's function.
    for (const std::string& name : protocol)
        EXPECT_EQ(std::find(kit.begin(), kit.end(), name), kit.end()) << name;

    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    vstwebview::WebviewControllerBindings kitBindings(controller.get());
    OlvarenVesh::VeshBindings bindings(controller.get());
    vstwebview::Webview page;
    // The kit binds first, so its names must fill the front of the list and the plug-in's start at
    // index kit.size().
    kitBindings.Bind(&page);
    bindings.Bind(&page);
    const std::vector<std::string>& bound = page.boundNames();
    ASSERT_GE(bound.size(), kit.size());
    EXPECT_TRUE(std::equal(kit.begin(), kit.end(), bound.begin()));
    std::size_t last = 0;
    // Each name's place in the protocol must be greater than that of the name before it. Gaps are
    // fine: getPluginVersion at 0 may be followed by getPresetState at 34. The first name is
    // exempt because its index may be 0, which is not greater than the initial last.
    for (std::size_t i = kit.size(); i < bound.size(); ++i) {
        const auto at = std::find(protocol.begin(), protocol.end(), bound[i]);
        ASSERT_NE(at, protocol.end()) << bound[i] << " is not a protocol name";
        const auto index = static_cast<std::size_t>(at - protocol.begin());
        EXPECT_TRUE(i == kit.size() || index > last) << bound[i] << " is out of order";
        last = index;
    }
    // Built rows must all be there, with no name twice.
    for (const char* name : {"getPluginVersion", "getPresetState", "getKnobReset", "veshMidi", "getUiSize",
                             "setUiScale", "forwardKeyToHost", "getUpdateStatus", "setUpdateCheckEnabled",
                             "updateAction", "t3kStatus", "t3kOpenBrowser", "t3kCloseBrowser", "t3kOpenExternal",
                             "t3kImportFiles", "t3kDropBegin", "t3kDropChunk", "t3kDropEnd", "t3kDropAbort",
                             "t3kClearBrowserData"})
        EXPECT_EQ(std::count(bound.begin(), bound.end(), name), 1) << name;
}

TEST(QueryJson, AmpStatusNamesTheMissingPackage) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    struct Case {
        const char* missingAmp;
        const char* stateMissing;
        const char* expected;
    };
    // The amp missing from a preset takes precedence over the package missing from the state,
    // which shows only when the first is empty. In the last case the byte FF is not valid UTF-8
    // and must come out as the replacement character U+FFFD, encoded EF BF BD, because JSON text
    // has to be valid UTF-8.
    const Case cases[] = {
        {"", "", R"({"missingPackage":""})"},
        {"", "pkg 1.2.0", R"({"missingPackage":"pkg 1.2.0"})"},
        {"Big Amp", "pkg 1.2.0", R"({"missingPackage":"Big Amp"})"},
        {"Big Amp", "", R"({"missingPackage":"Big Amp"})"},
        {"bad \xff byte", "", "{\"missingPackage\":\"bad \xEF\xBF\xBD byte\"}"},
    };
    for (const Case& c : cases) {
        // One controller serves all cases, so both fields are set each time, empty ones included,
        // to keep a former case's value from leaking in.
        controller->presets().missingAmp = c.missingAmp;
        controller->amp().stateMissingPackage = c.stateMissing;
        EXPECT_EQ(OlvarenVesh::queryJson("getAmpStatus", *controller), c.expected);
    }
}

TEST(QueryJson, UnknownNamesAnswerNothing) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    // Names must match exactly: a different case, a trailing space or a preset command's name
    // finds nothing. The answer is then empty text, not JSON, which a caller can tell apart from a
    // real answer with an empty value.
    for (const char* name : {"", "GetAmpStatus", "getAmpStatus ", "GetAmps", "state"})
        EXPECT_EQ(OlvarenVesh::queryJson(name, *controller), "") << name;
}
