#pragma once

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/chain/chain_slot_record.h"
#include "plugin/library/file_ref.h"
#include "sdk/vst3/vst/vst_types.h"

namespace OlvarenVesh {

class ChainHost;
struct ProcessorStateTail;

// Element index of a chain command's argument array as int (any JSON
// number), else the fallback; as text when a string, else "".
int chainArgInt(const nlohmann::json& args, std::size_t index, int fallback);
std::string chainArgString(const nlohmann::json& args, std::size_t index);
nlohmann::json chainErrorReply(const std::string& message);

// The capture chain's controller side: the eight slots' files and records,
// their order, the status views the page polls, the commands, the restore
// from a state and the latency rule (controller_chain_*.cpp).
class ControllerChain {
public:
    using ParamID = Steinberg::Vst::ParamID;

    static constexpr int kChainSlots = 8;
    static constexpr ParamID kAmpSourceParam = 318;
    static constexpr ParamID kAmpBypassParam = 327;
    static constexpr ParamID kFirstChainSlotParam = 500;
    static constexpr ParamID kChainSlotParamStride = 16;
    static constexpr int kChainSlotParams = 9;

    explicit ControllerChain(ChainHost& host) : host_(host) {}
    ControllerChain(const ControllerChain&) = delete;
    ControllerChain& operator=(const ControllerChain&) = delete;

    // Status views polled by the editor.
    nlohmann::json chainState();
    nlohmann::json chainLevels();

    // State restore and the latency rule.
    void restoreChainState(const ProcessorStateTail& tail);
    void migrateSingleCapture(bool captureWasAmp);
    void refreshSlotMetadata(int slot);
    std::vector<double> chainModelRates();
    void refreshChainLatency();

    // Chain commands.
    nlohmann::json veshChain(const std::string& fn, const nlohmann::json& args);
    bool loadChainSlot(const std::string& utf8Path, int slot, int position, std::string* error = nullptr,
                       int* chosenSlot = nullptr);
    void sendChainSlot(int slot);
    void sendChainOrder();
    nlohmann::json replyWithChainState(nlohmann::json reply);

    std::array<FileRef, kChainSlots> chainSlotFiles;
    std::array<ChainSlotRecord, kChainSlots> chainSlotRecords;
    std::vector<int> chainOrder;
    int chainRevision = 0;
    std::vector<double> chainRates;

private:
    ChainHost& host_;
};

}  // namespace OlvarenVesh
