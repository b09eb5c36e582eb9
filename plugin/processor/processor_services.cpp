/*
 * Binds the processor's service table to the process-wide catalogue, the engine builder and the
 * stage factories. The entries are lambdas that make their call when invoked, so filling the table
 * builds no engine or stage. clockNanoseconds is left empty.
 */
#include "plugin/processor/processor_services.h"

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/amp/catalogue/amp_engine_builder.h"

namespace OlvarenVesh {

ProcessorServices defaultProcessorServices() {
    ProcessorServices services;
    services.buildAmpEngine = [] { return OlvarenVesh::buildAmpEngine(nullptr); };
    // The reference return type must be spelled out: a plain lambda would return a copy of the
    // vector, and the std::function's reference would then outlive it.
    services.ampChannels = []() -> const std::vector<AmpChannel>& { return OlvarenVesh::ampChannels(); };
    services.ampParamModel = []() -> const AmpParamModel& { return OlvarenVesh::ampParamModel(); };
    services.variantSlotForSwitches = [](int channel, const int* options) {
        return OlvarenVesh::variantSlotForSwitches(channel, options);
    };
    services.findVariantByModelId = [](std::string_view id, int& channel, std::array<int, 4>& options) {
        return OlvarenVesh::findVariantByModelId(id, channel, options);
    };
    services.makeGateStage = [] { return OlvarenVesh::makeGateStage(); };
    services.makeCabStage = [](const std::string& irFolder) { return OlvarenVesh::makeCabStage(irFolder); };
    services.makeNamChain = [] { return OlvarenVesh::makeNamChain(); };
    services.makeFxSlot = [](int kind) { return OlvarenVesh::makeFxSlot(kind); };
    return services;
}

}  // namespace OlvarenVesh
