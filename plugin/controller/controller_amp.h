#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/channel_info.h"
#include "plugin/amp/params/amp_memory.h"
#include "sdk/vst3/vst/vst_types.h"

namespace OlvarenVesh {

class AmpHost;

// The amp channels on the controller side: the channel parameter 300
// selects, the knob values kept per channel and the switch positions per
// amp, the amp knob and switch titles and display ranges, and the channels
// played since the instance started (amp_channel_change.cpp,
// amp_used_channels.cpp). Runs on the host's main thread.
class ControllerAmp {
public:
    using ParamID = Steinberg::Vst::ParamID;

    static constexpr int kAmpKnobs = 12;
    static constexpr int kAmpSwitches = 4;
    static constexpr ParamID kAmpChannelParam = 300;
    static constexpr ParamID kFirstAmpKnobParam = 302;
    static constexpr ParamID kFirstAmpSwitchParam = 314;

    explicit ControllerAmp(AmpHost& host) : host_(host) {}
    ControllerAmp(const ControllerAmp&) = delete;
    ControllerAmp& operator=(const ControllerAmp&) = delete;

    // After the sound parameters are registered: the memory starts from
    // their values, untitled parameters take the current amp's titles
    // without telling the host, and the installed channels are recorded.
    void startAmp();

    // The channel parameter 300 selects; -1 without installed channels.
    int currentAmpChannel() const;
    // Selects a channel as the editor and MIDI do, telling the host of 300
    // and of every knob and switch that moved; false for a bad index.
    bool selectAmpChannel(int index);
    // Swaps the knob values and switch positions over to the channel 300
    // now holds; the masks of what moved.
    std::uint32_t applyAmpChannelChange();
    // Titles and display ranges of the amp knobs and switches for the
    // current channel; with notify, the host is told of what changed.
    void updateAmpParameterTitles(bool notify);
    // Label of switch sw's position at value for the current amp, or "--".
    std::string switchPositionName(int sw, double value) const;
    void markChannelUsed(int channel);

    // The used channels in the controller state, by channel id.
    void writeState(nlohmann::json& doc) const;
    void readState(const nlohmann::json& doc);

    // Knob values per channel, switch positions per amp.
    AmpMemory ampMemory;
    // The channel the memory was last swapped to.
    int rememberedAmpChannel = -1;
    std::array<std::string, kAmpKnobs> knobTitles;
    std::array<std::string, kAmpSwitches> switchTitles;
    // Package of a restored amp channel that is not installed.
    std::string stateMissingPackage;
    // The channels installed at initialize, in parameter order.
    std::vector<vesh::ChannelInfo> ampChannelInfos;
    std::vector<bool> usedChannels;

private:
    AmpHost& host_;
};

}  // namespace OlvarenVesh
