// The module's plug-in factory: the processor and the controller class.

#include <memory>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/plugin_ids.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/entry/editor_factory_install.h"
#include "plugin/processor/olvaren_vesh_processor.h"
#include "sdk/vst3/helpers/plugin_factory.h"
#include "sdk/vst3/main/module_entry.h"
#include "sdk/vst3/vst/vst_types.h"

using namespace Steinberg;

namespace {

constexpr const char8* kVendor = "OlvarenDSP";
constexpr const char8* kUrl = "https://olvaren.example.com";
constexpr const char8* kEmail = "mailto:support@olvaren.example.com";
constexpr const char8* kVersion = "1.0.0.0";

struct ClassRecords {
    PFactoryInfo factory;
    PClassInfo2 processor;
    PClassInfo2 controller;
};

// Built once per module (a function-local static is initialised once, even
// with threads); a host that releases the factory and asks again gets the
// same records.
const ClassRecords& classRecords() {
    static const ClassRecords records{
        PFactoryInfo(kVendor, kUrl, kEmail, PFactoryInfo::kUnicode),
        PClassInfo2(OlvarenVesh::ProcessorUID.data, PClassInfo::kManyInstances, Vst::kVstAudioEffectClass,
                    "OlvarenVesh", Vst::kDistributable, "Fx|Distortion", "", kVersion, Vst::kVstVersionString),
        PClassInfo2(OlvarenVesh::ControllerUID.data, PClassInfo::kManyInstances, Vst::kVstComponentControllerClass,
                    "OlvarenVeshController", 0, "", "", kVersion, Vst::kVstVersionString),
    };
    return records;
}

// The controller finds its editor through the factory installed here.
FUnknown* createController(void* context) {
    OlvarenVesh::installEditorFactory();
    return OlvarenVesh::OlvarenVeshController::createInstance(context);
}

}  // namespace

SMTG_EXPORT_SYMBOL IPluginFactory* GetPluginFactory() {
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    // Nothing thrown may reach the host: a factory that cannot be made
    // completely is not offered at all.
    return OlvarenVesh::guardedValue<IPluginFactory*>(nullptr, []() -> IPluginFactory* {
        const ClassRecords& records = classRecords();
        std::unique_ptr<CPluginFactory> factory(new CPluginFactory(records.factory));
        if (!factory->registerClass(&records.processor, OlvarenVesh::OlvarenVeshProcessor::createInstance) ||
            !factory->registerClass(&records.controller, createController))
            return nullptr;
        gPluginFactory = factory.release();
        return gPluginFactory;
    });
}
