/*
 * Builds a playable network from a config and a flat weight list, and keeps its buffers and knob
 * terms up to date. The constructor checks the raw config, parses it, checks that the arrays fit
 * together, builds them, and only then reads weights and registers convolutions. Registration
 * gathers raw pointers to the convolutions in two lists; prepare and the knob setters walk the
 * condition list instead of the layer tree. An adopted fused network gets the same block size and
 * knobs from prepare and setKnobs.
 */
#include "engine/model/parametric_wavenet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sdk/nam/wavenet_config.h"

namespace vesh {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error("ParametricWaveNet: " + message); }

std::string str(long long v) { return std::to_string(v); }

// The checks that come before the NAM core parser sees the config.
void checkRawConfig(const json& config) {
    // A config that is not an object passes this block and is refused by the layers check below.
    if (config.is_object()) {
        auto dsp = config.find("condition_dsp");
        if (dsp != config.end() && !dsp->is_null())
            fail("condition_dsp is not supported (knob-conditioned models feed the condition directly)");
    }
    const json* layers = nullptr;
    if (config.is_object()) {
        auto it = config.find("layers");
        if (it != config.end()) layers = &*it;
    }
    if (!layers || !layers->is_array() || layers->empty()) fail("config has no layer arrays");
    for (const json& array : *layers) {
        if (!array.is_object()) continue;
        auto slim = array.find("slimmable");
        if (slim != array.end() && !slim->is_null()) fail("slimmable WaveNets are not supported");
    }
}

}  // namespace

ParametricWaveNet::ParametricWaveNet(const json& config, std::vector<float> weights, double sampleRate)
    : sampleRate_(sampleRate) {
    checkRawConfig(config);
    const nam::wavenet::WaveNetConfig parsed = nam::wavenet::parseConfig(config, sampleRate);
    const auto& params = parsed.layerArrays;
    if (params.empty()) fail("config has no layer arrays");

    auto inChannelsKey = config.find("in_channels");
    const int inChannels = inChannelsKey != config.end() ? inChannelsKey->get<int>() : params[0].inputSize;
    if (inChannels < 1) fail("in_channels must be >= 1");
    // Channel 0 is the audio, so in_channels of 4 means 3 knobs. The limit protects knobs_, which
    // has kMaxKnobs slots.
    const int knobCount = inChannels - 1;
    if (knobCount > kMaxKnobs)
        fail("model has " + str(knobCount) + " knobs; at most " + str(kMaxKnobs) + " supported");
    if (params[0].inputSize != inChannels)
        fail("first layer array input_size (" + str(params[0].inputSize) + ") must equal in_channels (" +
             str(inChannels) + ") = 1 + P");
    for (size_t i = 0; i < params.size(); ++i) {
        const auto& a = params[i];
        const std::string name = "layer array " + str(static_cast<long long>(i));
        if (a.conditionSize != inChannels)
            fail(name + " condition_size (" + str(a.conditionSize) + ") must equal in_channels (" + str(inChannels) +
                 ")");
        // The remaining checks compare an array with the one before it, which the first array does
        // not have.
        if (i == 0) continue;
        const auto& prev = params[i - 1];
        if (a.channels != prev.headSize) fail(name + " channels must equal head_size of the previous array");
        if (a.inputSize != prev.channels) fail(name + " input_size must equal channels of the previous array");
        // process copies the previous head output straight into this array's accumulator, so the
        // row counts must agree.
        if (a.headInputSize() != prev.headSize) fail(name + " head accumulator size must equal previous head_size");
    }
    // A config with with_head set but no head parameters skips this check and is refused after the
    // arrays are built.
    if (!parsed.withHead || parsed.head) {
        const int outRows = parsed.withHead ? parsed.head->outChannels : params.back().headSize;
        if (outRows != 1) fail("model must have exactly 1 output channel (has " + str(outRows) + ")");
    }

    knobCount_ = knobCount;
    for (size_t i = 0; i < params.size(); ++i) arrays_.push_back(makeParametricLayerArray(params[i], i == 0));

    if (parsed.withHead) {
        if (!parsed.head) fail("with_head but no head params");
        // The head reads the last array's head output row by row.
        if (parsed.head->inChannels != params.back().headSize)
            fail("post-stack head in_channels (" + str(parsed.head->inChannels) +
                 ") must equal the last array's head_size (" + str(params.back().headSize) + ")");
        head_ = std::make_unique<nam::wavenet::Head>(*parsed.head);
    }

    // Needs the arrays and the head in place, since their shapes decide how many weights each part
    // takes.
    readWeights(std::move(weights));
    registerConvolutions();

    fullCondition_ = false;
    // All layers of an array share the same FiLM settings, so looking at the first layer is
    // enough.
    for (const auto& a : arrays_)
        if (a->layers.front()->film[kInputMixinPreFilm]) fullCondition_ = true;

    // Starts at 1 for the current sample, and each convolution adds the past samples it keeps.
    // Histories of 2, 4 and 8 give 15. The post-stack head counts the current sample in its own
    // field, hence the minus 1.
    long field = 1;
    for (const auto& a : arrays_) {
        for (const auto& layer : a->layers) field += layer->conv.historyLength();
        field += a->headRechannel.historyLength();
    }
    if (head_) field += head_->receptiveField() - 1;
    receptiveField_ = static_cast<int>(field);

    std::fill(std::begin(knobs_), std::end(knobs_), 0.0f);
    // Computes the knob terms for all-zero knobs, so they match knobs_ before the first setKnobs
    // call.
    for (CondConv1x1* c : conditionConvs_) c->setKnobs(knobs_);
    inRamp_ = false;
    prepare(512);
}

ParametricWaveNet::~ParametricWaveNet() = default;

void ParametricWaveNet::readWeights(std::vector<float> weights) {
    long expected = 1;  // the head scale
    for (const auto& a : arrays_) expected += a->numWeights();
    if (head_) expected += head_->numWeights();
    const size_t fileCount = weights.size();
    // Padding means a short file can never be read past its end; the count
    // check below refuses it.
    weights.resize(std::max(fileCount, static_cast<size_t>(expected)) + 16, 0.0f);
    // Taken after the resize, which may move the storage and would invalidate an earlier iterator.
    std::vector<float>::const_iterator it = weights.cbegin();
    for (auto& a : arrays_) a->setWeights(it);
    if (head_) head_->setWeights(it);
    // The head scale is the last value in the stream, after all arrays and the optional head.
    headScale_ = *it++;
    const long consumed = static_cast<long>(it - weights.cbegin());
    // Catches both short and long files. If the model needs 101 weights and the file has 100, the
    // buffer grows to 117, the readers consume 101, and the mismatch throws.
    if (consumed != static_cast<long>(fileCount))
        fail("weight count mismatch: model expects " + str(consumed) + " weights, file has " +
             str(static_cast<long long>(fileCount)));
}

// The pointers do not own anything; they stay valid because arrays_ holds each array, and each
// array each layer, by unique_ptr. Within a layer the input mixin comes first, then its active
// FiLM sites in enum order. Clearing first keeps a repeated call from adding duplicates.
void ParametricWaveNet::registerConvolutions() {
    conditionConvs_.clear();
    convs_.clear();
    for (auto& a : arrays_) {
        if (a->conditionRechannel) conditionConvs_.push_back(a->conditionRechannel.get());
        for (auto& layer : a->layers) {
            conditionConvs_.push_back(layer->inputMixin.get());
            for (auto& f : layer->film)
                if (f) conditionConvs_.push_back(&f->conv());
        }
    }
    for (auto& a : arrays_) {
        for (auto& layer : a->layers) convs_.push_back(&layer->conv);
        convs_.push_back(&a->headRechannel);
    }
}

void ParametricWaveNet::prepare(int maxBlock) {
    // A request of 0 or less becomes 1, so the sample buffers are never empty.
    maxBlock_ = std::max(1, maxBlock);
    for (auto& a : arrays_) a->prepare(maxBlock_);
    // The arrays leave their condition convolutions alone, so this loop is what sizes them.
    for (CondConv1x1* c : conditionConvs_) c->prepare(maxBlock_);
    if (head_) {
        head_->setMaxBufferSize(maxBlock_);
        headInput_ = nam::Matrix::Zero(head_->inChannels(), maxBlock_);
    }
    audio_.assign(static_cast<size_t>(maxBlock_), 0.0f);
    silence_.assign(static_cast<size_t>(maxBlock_), 0.0f);
    prewarmOut_.assign(static_cast<size_t>(maxBlock_), 0.0f);
    if (fullCondition_) condition_ = nam::Matrix::Zero(knobCount_ + 1, maxBlock_);
    // The histories were just cleared, so any settled state is gone and the net needs a new
    // prewarm.
    prewarmed_ = false;
    if (fused_) fused_->setMaxBlock(maxBlock_);
}

// knobs must hold at least knobCount_ values; later slots of knobs_ are left untouched. The terms
// are constant after this, so the ramp flag is cleared.
void ParametricWaveNet::setGraphKnobs(const float* knobs) {
    std::copy(knobs, knobs + knobCount_, knobs_);
    for (CondConv1x1* c : conditionConvs_) c->setKnobs(knobs_);
    inRamp_ = false;
}

void ParametricWaveNet::setKnobs(const float* knobs) {
    setGraphKnobs(knobs);
    // Forwards the stored copy, so the layer graph and the fused network work from the same
    // values.
    if (fused_) fused_->setKnobs(knobs_);
}

}  // namespace vesh
