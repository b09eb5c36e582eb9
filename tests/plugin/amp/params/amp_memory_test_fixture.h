#pragma once

// A small amp parameter model for the amp memory and amp state tests:
//   slot 0 "plexi_clean"  knobs gain, bass (bass unshared)      group "plexi"
//   slot 1 "plexi_lead"   knobs drive, tone (unshared, default 0.35), bass
//                                                            group "plexi"
//   slot 2 "com.v/main"   knobs gain, treble; package com.v with
//                         switches "voice" (3 options, default 1) and
//                         "boost" (2 options, default 0)          group "com.v"

#include <string>
#include <vector>

#include "plugin/amp/params/amp_param_model.h"

namespace vesh::test {

inline vesh::KnobInfo memoryKnob(const std::string& name, bool shared = true, float def = 0.5f) {
    vesh::KnobInfo k;
    k.name = name;
    k.shared = shared;
    k.defaultValue = def;
    return k;
}

inline OlvarenVesh::AmpParamModel memoryTestModel() {
    using namespace OlvarenVesh;
    auto info = [](const std::string& id, const std::string& ampId, std::vector<vesh::KnobInfo> knobs, int order) {
        vesh::ChannelInfo c;
        c.channelId = id;
        c.displayName = id;
        c.ampId = ampId;
        c.order = order;
        c.knobs = std::move(knobs);
        return c;
    };
    AmpParamModel model = AmpParamModel::build({
        info("plexi_clean", "", {memoryKnob("gain"), memoryKnob("bass", false, 0.2f)}, 0),
        info("plexi_lead", "", {memoryKnob("drive"), memoryKnob("tone", false, 0.35f), memoryKnob("bass")}, 1),
        info("com.v/main", "com.v", {memoryKnob("gain"), memoryKnob("treble")}, 0),
    });
    AmpGroup& v = model.groups[static_cast<std::size_t>(model.groupIndexByKey("com.v"))];
    v.packageId = "com.v";
    v.version = "1.4";
    AmpSwitch voice;
    voice.id = "voice";
    voice.optionIds = {"low", "mid", "high"};
    voice.optionLabels = {"Low", "Mid", "High"};
    voice.defaultOption = 1;
    AmpSwitch boost;
    boost.id = "boost";
    boost.optionIds = {"off", "on"};
    boost.optionLabels = {"Off", "On"};
    v.switches = {voice, boost};
    model.slots[2].modelChannelIds = {"vmain_old"};
    return model;
}

}  // namespace vesh::test
