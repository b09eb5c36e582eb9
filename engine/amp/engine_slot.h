#pragma once

#include <memory>

#include "engine/amp/engine_channel.h"
#include "engine/model/model_info.h"
#include "engine/model/parametric_wavenet.h"

namespace vesh {

// One engine slot as the engine holds it: the channel others may read, and
// the models and records it owns.
struct EngineSlot : EngineChannel {
    std::unique_ptr<ParametricWaveNet> network[2];
    std::unique_ptr<ModelInfo> record[2];

    ParametricWaveNet* model(ModelQuality q) const { return network[qualityIndex(q)].get(); }
    void setModel(int i, std::unique_ptr<ParametricWaveNet> m) {
        network[i] = std::move(m);
        models[i] = network[i].get();
    }
    void setRecord(int i, std::unique_ptr<ModelInfo> r) {
        record[i] = std::move(r);
        modelInfo[i] = record[i].get();
    }
};

}  // namespace vesh
