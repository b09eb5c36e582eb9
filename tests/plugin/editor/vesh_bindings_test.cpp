// The plug-in's page functions and the query answers, over a controller
// whose dispatchers record what reaches them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/query_json.h"
#include "plugin/editor/vesh_bindings.h"

using nlohmann::json;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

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
    std::vector<Call> calls;
};

}  // namespace

TEST(VeshBindings, PresetPageFunctionsCallTheirPresetCommand) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    struct Case {
        const char* page;
        const char* preset;
    };
    const Case cases[] = {
        {"getPresetState", "state"}, {"listPresets", "list"},    {"loadPreset", "load"},
        {"stepPreset", "step"},      {"savePreset", "save"},     {"savePresetAs", "saveAs"},
        {"renamePreset", "rename"},  {"deletePreset", "delete"}, {"getKnobReset", "knobReset"},
    };
    const json args = json::array({"My Rig", 2, {{"k", true}}});
    for (const Case& c : cases) {
        const OlvarenVesh::PageFunction* f = bindings.find(c.page);
        ASSERT_NE(f, nullptr) << c.page;
        controller->calls.clear();
        EXPECT_EQ(f->body(args), json({{"answer", std::string("preset ") + c.preset}})) << c.page;
        ASSERT_EQ(controller->calls.size(), 1u);
        EXPECT_EQ(controller->calls[0].dispatcher, "preset");
        EXPECT_EQ(controller->calls[0].fn, c.preset);
        EXPECT_EQ(controller->calls[0].args, args);
    }
    EXPECT_EQ(bindings.find("getpresetstate"), nullptr);
    EXPECT_EQ(bindings.find("state"), nullptr);
    EXPECT_EQ(bindings.controller(), controller.get());
}

TEST(VeshBindings, PresetFunctionsPassAnEmptyArrayForAnythingElse) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    for (const json& args : {json(), json::object({{"a", 1}}), json("x"), json(3)}) {
        controller->calls.clear();
        bindings.find("loadPreset")->body(args);
        ASSERT_EQ(controller->calls.size(), 1u);
        EXPECT_EQ(controller->calls[0].args, json::array()) << args.dump();
    }
}

TEST(VeshBindings, VeshMidiTakesTheNameFromTheFirstElement) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    OlvarenVesh::VeshBindings bindings(controller.get());
    struct Case {
        json args;
        std::string fn;
        json rest;
    };
    const Case cases[] = {
        {json::array({"learn", {{"kind", "param"}}, 3}), "learn", json::array({{{"kind", "param"}}, 3})},
        {json::array({"state"}), "state", json::array()},
        {json::array({7, "x"}), "", json::array({"x"})},
        {json::array(), "", json::array()},
        {json::object({{"fn", "state"}}), "", json::array()},
        {json(), "", json::array()},
    };
    const OlvarenVesh::PageFunction* midi = bindings.find("veshMidi");
    ASSERT_NE(midi, nullptr);
    for (const Case& c : cases) {
        controller->calls.clear();
        EXPECT_EQ(midi->body(c.args), json({{"answer", "midi " + c.fn}})) << c.args.dump();
        ASSERT_EQ(controller->calls.size(), 1u);
        EXPECT_EQ(controller->calls[0].dispatcher, "midi");
        EXPECT_EQ(controller->calls[0].fn, c.fn) << c.args.dump();
        EXPECT_EQ(controller->calls[0].args, c.rest) << c.args.dump();
    }
}

TEST(QueryJson, AmpStatusNamesTheMissingPackage) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    struct Case {
        const char* missingAmp;
        const char* stateMissing;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", R"({"missingPackage":""})"},
        {"", "pkg 1.2.0", R"({"missingPackage":"pkg 1.2.0"})"},
        {"Big Amp", "pkg 1.2.0", R"({"missingPackage":"Big Amp"})"},
        {"Big Amp", "", R"({"missingPackage":"Big Amp"})"},
        {"bad \xff byte", "", "{\"missingPackage\":\"bad \xEF\xBF\xBD byte\"}"},
    };
    for (const Case& c : cases) {
        controller->missingAmp = c.missingAmp;
        controller->stateMissingPackage = c.stateMissing;
        EXPECT_EQ(OlvarenVesh::queryJson("getAmpStatus", *controller), c.expected);
    }
}

TEST(QueryJson, UnknownNamesAnswerNothing) {
    IPtr<DispatchRecorder> controller = owned(new DispatchRecorder());
    for (const char* name : {"", "GetAmpStatus", "getAmpStatus ", "getAmps", "state"})
        EXPECT_EQ(OlvarenVesh::queryJson(name, *controller), "") << name;
}
