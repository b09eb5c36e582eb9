// What the controller answers as an object: its interfaces, its class
// identity, the parameter routing and the placeholder dispatchers.

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/vst3/base/plug_view.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/host_message.h"
#include "sdk/vst3/host/memory_stream.h"
#include "tests/plugin/controller/controller_test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using vesh::test::RecordingController;
using vesh::test::RecordingPeer;

namespace {

// Each test builds a fresh controller, calls it through its public interface and checks the result
// code together with the side effects: the reference count, the out pointer and the hooks written
// to the controller's log. InterfaceCase pairs an interface id with a function giving the pointer
// a plain C++ cast would yield, so the answer of queryInterface can be compared with the real
// base-class layout. Two subclasses further down replace hooks with throwing ones to drive the
// exception paths. No controller is shared between tests, so their order does not matter.
struct InterfaceCase {
    const char* name;
    const TUID& iid;
    // The pointer the object must answer for this interface.
    void* (*expected)(RecordingController*);
};

// Casts in two steps because some interfaces are reached through more than one base. Via names the
// path to take: FUnknown goes through FObject and IPluginBase through ComponentBase, where a
// direct cast would be ambiguous and not compile. The cast must happen before the pointer becomes
// void*, since it may shift the address to the right subobject.
template <class I, class Via = RecordingController>
void* as(RecordingController* c) {
    return static_cast<I*>(static_cast<Via*>(c));
}

}  // namespace

TEST(ControllerInterfaces, QueryInterfaceAnswersEachInterfaceWithAReference) {
    IPtr<RecordingController> controller = owned(new RecordingController());
    const InterfaceCase cases[] = {
        {"IMidiMapping", IMidiMapping::iid.data, as<IMidiMapping>},
        {"IMidiLearn", IMidiLearn::iid.data, as<IMidiLearn>},
        {"IUnitInfo", IUnitInfo::iid.data, as<IUnitInfo>},
        {"IEditController", IEditController::iid.data, as<IEditController>},
        {"IEditController2", IEditController2::iid.data, as<IEditController2>},
        {"IPluginBase", IPluginBase::iid.data, as<IPluginBase, ComponentBase>},
        {"IConnectionPoint", IConnectionPoint::iid.data, as<IConnectionPoint>},
        {"FUnknown", FUnknown::iid.data, as<FUnknown, FObject>},
        {"IDependent", IDependent::iid.data, as<IDependent>},
    };
    for (const InterfaceCase& c : cases) {
        // Read anew in each round, so the check below measures just the one reference that this
        // query adds.
        const int32 before = controller->getRefCount();
        void* obj = nullptr;
        ASSERT_EQ(controller->queryInterface(c.iid, &obj), kResultOk) << c.name;
        EXPECT_EQ(obj, c.expected(controller.get())) << c.name;
        EXPECT_EQ(controller->getRefCount(), before + 1) << c.name;
        // The query handed over a reference, and without this release the final check for a count
        // of 1 would fail. The cast from void* holds for each row because these interfaces all
        // start with the FUnknown methods.
        static_cast<FUnknown*>(obj)->release();
    }

    // A non-null start value shows that a refused query clears the pointer itself instead of
    // leaving it as it was.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(controller->queryInterface(IPlugView::iid.data, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(controller->queryInterface(nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(controller->getRefCount(), 1);
}

TEST(ControllerInterfaces, ClassIdentityNamesTheControllerAndItsBases) {
    IPtr<RecordingController> controller = owned(new RecordingController());
    const OlvarenVesh::OlvarenVeshController& c = *controller;
    struct Case {
        const char* name;
        bool alone;     // isTypeOf without base classes
        bool withBase;  // isTypeOf asking the base classes too
    };
    // Names are compared exactly, so the lower-case spelling fails both ways. EditController
    // matches only when the base classes are asked, and AudioEffect is an SDK class outside this
    // inheritance chain.
    const Case cases[] = {
        {"OlvarenVeshController", true, true}, {"EditControllerEx1", false, true}, {"EditController", false, true},
        {"ComponentBase", false, true},        {"FObject", false, true},          {"AudioEffect", false, false},
        {"olvarenveshcontroller", false, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.isTypeOf(k.name, false), k.alone) << k.name;
        EXPECT_EQ(c.isTypeOf(k.name, true), k.withBase) << k.name;
    }
    EXPECT_STREQ(c.isA(), "OlvarenVeshController");
    EXPECT_TRUE(c.isA("OlvarenVeshController"));
    EXPECT_FALSE(c.isA("EditController"));
}

TEST(ControllerInterfaces, SetParamNormalizedStoresBeforeItRoutes) {
    IPtr<RecordingController> controller = owned(new RecordingController());
    // Id 999 is left out on purpose: it has no parameter, so setting it must fail and reach no
    // hook.
    for (ParamID id : {102u, 200u, 300u, 1999u, 2000u, 2005u, 2329u, 2330u}) controller->addPlainParameter(id);
    struct Case {
        ParamID id;
        ParamValue value;
        tresult result;
        std::vector<std::string> log;
    };
    // The rows pin both ends of the MIDI proxy range: 2000 and 2329 reach midiProxyChanged, while
    // their neighbours 1999 and 2330 are stored without any hook. applyAmpChannelChange takes no
    // argument, so the 0.250000 logged for id 300 was not passed in; it matches the value just
    // set.
    const std::vector<Case> cases = {
        {999, 0.5, kResultFalse, {}},
        {200, 0.5, kResultOk, {}},
        {300, 0.25, kResultOk, {"applyAmpChannelChange 0.250000"}},
        {102, 0.75, kResultOk, {"selectFactoryProgram 0.750000 0.750000"}},
        {2005, 0.5, kResultOk, {"midiProxyChanged 2005 0.500000 0.500000"}},
        {2000, 1.0, kResultOk, {"midiProxyChanged 2000 1.000000 1.000000"}},
        {2329, 0.125, kResultOk, {"midiProxyChanged 2329 0.125000 0.125000"}},
        {1999, 0.5, kResultOk, {}},
        {2330, 0.5, kResultOk, {}},
    };
    for (const Case& c : cases) {
        controller->log.clear();
        EXPECT_EQ(controller->setParamNormalized(c.id, c.value), c.result) << c.id;
        EXPECT_EQ(controller->log, c.log) << c.id;
    }
}

TEST(ControllerInterfaces, DispatchersNameAFunctionTheyDoNotKnow) {
    IPtr<RecordingController> controller = owned(new RecordingController());
    // The answers are compared as text, which works because nlohmann::json keeps object keys
    // sorted: "error" comes before "ok" whatever the order of insertion.
    const nlohmann::json args = nlohmann::json::array();
    EXPECT_EQ(controller->presetCall("Load", args).dump(), R"({"error":"unknown preset function 'Load'","ok":false})");
    EXPECT_EQ(controller->midiCall("", args).dump(), R"({"error":"unknown MIDI function ''","ok":false})");
    EXPECT_EQ(controller->libraryCall("nope", args).dump(), R"({"error":"unknown function","ok":false})");
}

TEST(ControllerInterfaces, NoMidiControllerIsAssignedYet) {
    IPtr<RecordingController> controller = owned(new RecordingController());
    // Starts at 7 so that a write to the out parameter during a refused lookup would show.
    ParamID id = 7;
    EXPECT_EQ(controller->getMidiControllerAssignment(0, 0, 1, id), kResultFalse);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(controller->onLiveMIDIControllerInput(0, 0, 1), kResultFalse);
}

TEST(ControllerInterfaces, CreateInstanceAnswersAnEditController) {
    FUnknown* object = OlvarenVesh::OlvarenVeshController::createInstance(nullptr);
    ASSERT_NE(object, nullptr);
    // FUnknownPtr queries the object and keeps the reference this adds, so the count goes from 1
    // to 2 and the release below brings it back to 1.
    FUnknownPtr<IEditController> controller(object);
    EXPECT_TRUE(controller);
    EXPECT_EQ(object->release(), 1u);  // the query's reference stays with the pointer
}

namespace {

// Hooks that fail the way a later feature might: by throwing.
class ThrowingController : public RecordingController {
public:
    std::uint32_t applyAmpChannelChange() override { throw std::runtime_error("amp"); }
    // bad_alloc does not derive from runtime_error, so a handler that caught only the latter would
    // let this one through. It is raised from initialize; the other three hooks are reached by
    // setParamNormalized, terminate and connect.
    void registerSoundParameters() override { throw std::bad_alloc(); }
    void midiDetach() override { throw std::runtime_error("midi"); }
    void sendMidiCurves() override { throw std::runtime_error("curves"); }
};

}  // namespace

TEST(ControllerInterfaces, NoExceptionReachesTheHost) {
    IPtr<Host::HostApplication> host = owned(new Host::HostApplication());
    IPtr<ThrowingController> controller = owned(new ThrowingController());
    controller->addPlainParameter(300);
    EXPECT_EQ(controller->setParamNormalized(300, 0.5), kInternalError);
    // The value stays stored although the hook threw, because the store comes before the routing.
    EXPECT_EQ(controller->getParamNormalized(300), 0.5);
    EXPECT_EQ(controller->initialize(host->unknownCast()), kInternalError);
    IPtr<RecordingPeer> peer = owned(new RecordingPeer());
    EXPECT_EQ(controller->connect(peer), kInternalError);
    EXPECT_EQ(controller->terminate(), kInternalError);
}

namespace {

// State and message hooks that throw where a broken folder or catalogue would.
class ThrowingStateController : public RecordingController {
public:
    int factoryProgramCount() override { throw std::runtime_error("programs"); }
    std::filesystem::path factoryPresetsFolder() override { throw std::bad_alloc(); }
    const std::vector<OlvarenVesh::AmpChannel>& catalogueChannels() const override {
        throw std::runtime_error("catalogue");
    }
    nlohmann::json presetCall(const std::string&, const nlohmann::json&) override {
        throw std::runtime_error("preset");
    }
};

IPtr<Host::MemoryStream> bytesStream(const std::vector<char>& bytes) {
    return owned(new Host::MemoryStream(bytes));
}

}  // namespace

TEST(ControllerInterfaces, StateAndMessageFaultsStayBehindTheInterface) {
    IPtr<ThrowingStateController> controller = owned(new ThrowingStateController());
    // Saving compares the preset path with the factory folder, so a path that is set leads
    // getState to the throwing folder hook.
    controller->presets().presetPath = "/p.veshpreset";
    const std::string json = "{}";
    // "OVRG" version 2 with a JSON object; "OVR1" version 1 with an empty channel id.
    std::vector<char> own = {'G', 'R', 'V', 'O', 2, 0, 0, 0, static_cast<char>(json.size()), 0, 0, 0};
    // The text is two characters long, so the length field in bytes 8 to 11 reads 2, 0, 0, 0. A
    // text over 127 characters would need the field written as a full number.
    own.insert(own.end(), json.begin(), json.end());
    const std::vector<char> component = {'1', 'R', 'V', 'O', 1, 0, 0, 0, 0, 0, 0, 0};
    IPtr<Host::MemoryStream> out = owned(new Host::MemoryStream());
    EXPECT_EQ(controller->getState(out), kInternalError);
    EXPECT_EQ(controller->setState(bytesStream(own)), kInternalError);
    EXPECT_EQ(controller->setComponentState(bytesStream(component)), kInternalError);
    IPtr<Host::HostMessage> message = owned(new Host::HostMessage());
    message->setMessageID("VeshPreset");
    // The size 5 counts the letters of "state" without the terminating zero; binary attributes
    // carry their length separately.
    message->getAttributes()->setBinary("fn", "state", 5);
    EXPECT_EQ(controller->notify(message), kInternalError);
}

TEST(ControllerInterfaces, ComponentStateNeedsAReadableHead) {
    IPtr<RecordingController> controller = owned(new RecordingController());
    // Magic "OVR1" (stored low byte first), version 1, an empty channel id.
    IPtr<Host::MemoryStream> stream =
        owned(new Host::MemoryStream(std::vector<char>{'1', 'R', 'V', 'O', 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(controller->setComponentState(stream), kResultOk);
    IPtr<Host::MemoryStream> empty = owned(new Host::MemoryStream());
    EXPECT_EQ(controller->setComponentState(empty), kResultFalse);
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
}
