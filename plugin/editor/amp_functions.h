#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/params/amp_param_model.h"

namespace OlvarenVesh {

class AmpSelection;

// The controller's remembered last channel of an amp; -1 outside 0..31.
int lastChannelOf(const AmpSelection& amps, int amp);

// Over a given catalogue and model, so tests can build their own.
nlohmann::json ampChannelsJson(const std::vector<AmpChannel>& channels, const AmpParamModel& model);
// remembered[g]: the last channel of amp g (missing entries count as -1).
nlohmann::json ampsJson(const AmpParamModel& model, const std::vector<int>& remembered);
// The remembered channel when it belongs to the amp, else the amp's first.
int channelToSelect(const AmpParamModel& model, int amp, int remembered);

nlohmann::json uiGetAmpChannels();
nlohmann::json uiGetAmps(const AmpSelection& amps);
nlohmann::json uiGetAmpPanel(const nlohmann::json& args);
nlohmann::json uiGetAmpStatus(const AmpSelection& amps);
nlohmann::json uiSelectAmpChannel(AmpSelection& amps, const nlohmann::json& args);
nlohmann::json uiSelectAmp(AmpSelection& amps, const nlohmann::json& args);

}  // namespace OlvarenVesh
