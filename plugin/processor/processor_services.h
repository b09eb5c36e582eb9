#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/gate/gate_stage.h"
#include "engine/amp/amp_engine.h"
#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/params/amp_param_model.h"
#include "plugin/cab/stage/cab_stage.h"
#include "plugin/chain/nam_chain.h"
#include "plugin/fx/fx_effect.h"

namespace OlvarenVesh {

// What the processor takes from the process-wide catalogue and the stage
// factories. The plug-in uses defaultProcessorServices(); tests put in an
// engine or stages of their own. A factory that is empty, or answers null,
// leaves that stage out, and the processor runs without it.
struct ProcessorServices {
    std::function<std::unique_ptr<vesh::AmpEngine>()> buildAmpEngine;
    // Read-only after the first call; the audio thread counts them.
    std::function<const std::vector<AmpChannel>&()> ampChannels;
    std::function<const AmpParamModel&()> ampParamModel;
    // Engine slot of a channel's variant for four switch options; -1 for none.
    std::function<int(int channel, const int* options)> variantSlotForSwitches;
    // States before version 5 name a variant's model channel id: its
    // channel and switch options.
    std::function<bool(std::string_view modelChannelId, int& channel, std::array<int, 4>& options)>
        findVariantByModelId;
    std::function<std::unique_ptr<IGateStage>()> makeGateStage;
    // The IR folder as UTF-8 text.
    std::function<std::unique_ptr<ICabStage>(const std::string& irFolder)> makeCabStage;
    std::function<std::unique_ptr<INamChain>()> makeNamChain;
    // The effect of an effect-slot kind; null for a kind without one.
    std::function<std::unique_ptr<IFxEffect>(int kind)> makeFxSlot;
    // Monotonic time in nanoseconds for the CPU meter; empty: steady clock.
    std::function<std::int64_t()> clockNanoseconds;
};

ProcessorServices defaultProcessorServices();

}  // namespace OlvarenVesh
