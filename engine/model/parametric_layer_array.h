#pragma once

#include <memory>
#include <vector>

#include "engine/model/cond_conv1x1.h"
#include "engine/model/parametric_layer.h"
#include "sdk/nam/conv1d.h"
#include "sdk/nam/conv1x1.h"
#include "sdk/nam/wavenet_config.h"

namespace vesh {

// One layer array: a rechannel, the layers, and the head rechannel that
// turns the summed layer heads into the array's head output.
class ParametricLayerArray {
public:
    bool first = false;
    int channels = 0;
    // First array: the condition [x; knobs] folded like every condition
    // convolution. Later arrays: a 1x1 over the previous array's output.
    std::unique_ptr<CondConv1x1> conditionRechannel;
    std::unique_ptr<nam::Conv1x1> rechannel;
    std::vector<std::unique_ptr<ParametricLayer>> layers;

    // Scratch, sized by prepare.
    nam::Matrix rechannelOut;  // channels x maxBlock (first array)
    nam::Matrix headAccum;     // headIn x maxBlock

    nam::Conv1D headRechannel;  // headIn -> head_size
    int headIn = 0;

    long numWeights() const;
    // Rechannel, layers, head rechannel.
    void setWeights(std::vector<float>::const_iterator& weights);
    void prepare(int maxBlock);

    // One block; previous is the array before this one (null for the first).
    void process(const ParametricLayerArray* previous, const BlockCondition& condition, int n);
    // channels rows: the last layer's output.
    const nam::Matrix& arrayOutput() const { return layers.back()->output; }
    // head_size rows.
    const nam::Matrix& headOutput() const { return headRechannel.output(); }
};

std::unique_ptr<ParametricLayerArray> makeParametricLayerArray(const nam::wavenet::LayerArrayParams& params,
                                                               bool first);

}  // namespace vesh
