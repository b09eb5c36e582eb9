/*
 * Creates the controller, answers interface queries and takes the instance through its life.
 * initialize registers parameters, starts the amp and records defaults before it adds MIDI and
 * programs; connect sends the MIDI curves once there is a peer; terminate stops the features
 * before the base class lets go. The destructor repeats the steps that must not be missed.
 */
#include "plugin/controller/midi_controller_list.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/controller/ui_size_registry.h"
#include "plugin/core/vst_boundary.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Via is the base through which Interface is reached: IEditController
// derives from IPluginBase too, so the plug-in base is ComponentBase's.
template <class Interface, class Via = OlvarenVeshController>
tresult answerInterface(OlvarenVeshController* object, void** obj) {
    // The caller receives its own reference and must release it. The casts matter because each
    // base has its own address inside the object, so the plain this pointer would be wrong for
    // some interfaces.
    object->addRef();
    *obj = static_cast<Interface*>(static_cast<Via*>(object));
    return kResultOk;
}

}  // namespace

OlvarenVeshController::OlvarenVeshController() = default;

OlvarenVeshController::~OlvarenVeshController() {
    try {
        // A host that skipped terminate must not leave this address in the
        // registry, where a later controller at the same address would find it.
        UiSize::unregisterController(this);
        removeFromMidiControllerList(&midi_);
    } catch (...) {
    }
    editor_.pageGone();
    editor_.dropSubscriptions();
    // The members go in reverse order of declaration, the editor's binding
    // objects last.
}

FUnknown* OlvarenVeshController::createInstance(void*) {
    return guardedValue<FUnknown*>(nullptr, [] {
        // FUnknown is reachable through several bases, so the cast names one path to it; a direct
        // conversion would be ambiguous. The new object starts with one reference, which passes to
        // the caller.
        return static_cast<IEditController*>(new OlvarenVeshController());
    });
}

tresult PLUGIN_API OlvarenVeshController::queryInterface(const TUID iid, void** obj) {
    return guardedCall([&]() -> tresult {
        if (!iid || !obj) return kInvalidArgument;
        if (iidEqual(iid, IMidiMapping::iid.data)) return answerInterface<IMidiMapping>(this, obj);
        if (iidEqual(iid, IMidiLearn::iid.data)) return answerInterface<IMidiLearn>(this, obj);
        if (iidEqual(iid, IUnitInfo::iid.data)) return answerInterface<IUnitInfo>(this, obj);
        if (iidEqual(iid, IEditController::iid.data)) return answerInterface<IEditController>(this, obj);
        if (iidEqual(iid, IEditController2::iid.data)) return answerInterface<IEditController2>(this, obj);
        if (iidEqual(iid, IPluginBase::iid.data)) return answerInterface<IPluginBase, ComponentBase>(this, obj);
        if (iidEqual(iid, IConnectionPoint::iid.data)) return answerInterface<IConnectionPoint>(this, obj);
        // This goes straight to FObject and skips the controller base classes, so an interface
        // added to the controller needs its own test above.
        return FObject::queryInterface(iid, obj);
    });
}

tresult PLUGIN_API OlvarenVeshController::initialize(FUnknown* context) {
    return guardedCall([&]() -> tresult {
        const tresult base = EditControllerEx1::initialize(context);
        // Returning here leaves the instance out of the size registry and without parameters.
        if (base != kResultOk) return base;

        UiSize::registerController(this);
        registerSoundParameters();
        amp_.startAmp();
        // Has to follow registration and startAmp, since it records the values as they stand now.
        captureDefaultValues();
        markChannelUsed(amp_.rememberedAmpChannel);
        // Gives refreshChainLatency something to compare with. With an empty chain the list is
        // just 48000, or 0 without amp channels, so restoring an equally empty chain sends no
        // latency notice.
        chain_.chainRates = chain_.chainModelRates();

        addMidiParameters();
        midiAttach();
        buildFactoryProgramList();
        addLatencyReportParameter();
        return kResultOk;
    });
}

tresult PLUGIN_API OlvarenVeshController::terminate() {
    return guardedCall([&]() -> tresult {
        // The base class comes last because its terminate releases the parameters and the
        // component handler, which the steps before it may still need.
        tuner_.stopTuner();
        midiDetach();
        editor_.dropSubscriptions();
        UiSize::unregisterController(this);
        editor_.closeWindows();
        return EditControllerEx1::terminate();
    });
}

tresult PLUGIN_API OlvarenVeshController::connect(IConnectionPoint* other) {
    return guardedCall([&]() -> tresult {
        // The base class stores the peer, and sendMessage needs it, so the curves can be sent only
        // after this succeeds.
        const tresult base = EditControllerEx1::connect(other);
        if (base != kResultOk) return base;
        sendMidiCurves();
        return kResultOk;
    });
}

// The argument separates asking from opening; both get the same "not available" answer.
tresult PLUGIN_API OlvarenVeshController::openHelp(TBool) {
    return kResultFalse;
}

tresult PLUGIN_API OlvarenVeshController::openAboutBox(TBool) {
    return kResultFalse;
}

}  // namespace OlvarenVesh
