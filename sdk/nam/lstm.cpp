#include "sdk/nam/lstm.h"

#include <emmintrin.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sdk/nam/activations.h"
#include "sdk/nam/config_fields.h"
#include "sdk/nam/dense_kernel.h"
#include "sdk/nam/fast_kernels.h"
#include "sdk/nam/lstm_fast_kernel.h"
#include "sdk/nam/lstm_gates.h"

namespace nam::lstm {

namespace {

// Files state sizes; bound what a few numbers can make us allocate (4H x (in + H) floats per cell).
constexpr int kMaxSize = 4096;
constexpr int kMaxLayers = 64;
constexpr int kMaxOutChannels = 64;

long long cellWeightCount(long long in, long long h) { return 4 * h * (in + h) + 4 * h + 2 * h; }

// g holds tanh of the (halved) input, forget, cell and output gates, H each. c = f c + i g, and t = c.
void updateCellState(const float* g, int h, float* c, float* t) {
    const __m128 half = _mm_set1_ps(0.5f);
    int k = 0;
    for (; k + 4 <= h; k += 4) {
        const __m128 ig = _mm_add_ps(half, _mm_mul_ps(half, _mm_loadu_ps(g + k)));
        const __m128 fg = _mm_add_ps(half, _mm_mul_ps(half, _mm_loadu_ps(g + h + k)));
        const __m128 v = _mm_add_ps(_mm_mul_ps(fg, _mm_loadu_ps(c + k)), _mm_mul_ps(ig, _mm_loadu_ps(g + 2 * h + k)));
        _mm_storeu_ps(c + k, v);
        _mm_storeu_ps(t + k, v);
    }
    for (; k < h; ++k) {
        const float ig = 0.5f + 0.5f * g[k];
        const float fg = 0.5f + 0.5f * g[h + k];
        c[k] = fg * c[k] + ig * g[2 * h + k];
        t[k] = c[k];
    }
}

// hidden = o tanh(c), with og holding tanh of the halved output gate and t = tanh(c).
void updateHidden(const float* og, const float* t, int h, float* hidden) {
    const __m128 half = _mm_set1_ps(0.5f);
    int k = 0;
    for (; k + 4 <= h; k += 4)
        _mm_storeu_ps(hidden + k, _mm_mul_ps(_mm_add_ps(half, _mm_mul_ps(half, _mm_loadu_ps(og + k))), _mm_loadu_ps(t + k)));
    for (; k < h; ++k) hidden[k] = (0.5f + 0.5f * og[k]) * t[k];
}

}  // namespace

// One cell. The input, forget and output rows of the gate matrix and bias are stored halved, so that one
// tanh pass over all gates gives the three sigmoids as 0.5 + 0.5 tanh(x / 2) along with the cell gate.
struct LSTM::Cell {
    int in = 1;
    int hidden = 1;
    int ldw = 8;                // padded rows of the 4H gates
    std::vector<float> w;       // ldw x (in + H), column-major
    std::vector<float> bias;    // ldw
    std::vector<float> xh;      // this frame's input, then the hidden state
    std::vector<float> c;       // cell state
    std::vector<float> h0, c0;  // initial state from the file
    std::vector<float> gates;   // ldw
};

// A cell repacked for the specialised kernel: every gate padded to whole vectors, and its state.
struct LSTM::FastCell {
    std::vector<float> w, bias;
    std::vector<float> h, c;  // padded
    detail::FastCellView view{};
};

long long LSTMConfig::expectedWeightCount() const {
    long long n = 0;
    for (int l = 0; l < numLayers; ++l) n += cellWeightCount(l == 0 ? inputSize : hiddenSize, hiddenSize);
    return n + static_cast<long long>(outChannels) * hiddenSize + outChannels;
}

std::unique_ptr<DSP> LSTMConfig::create(std::vector<float> weights, double sampleRate) {
    return std::make_unique<LSTM>(*this, weights, sampleRate);
}

LSTM::LSTM(const LSTMConfig& config, const std::vector<float>& weights, double expectedSampleRate)
    : DSP(config.inputSize, config.outChannels, expectedSampleRate),
      hidden_(config.hiddenSize),
      numLayers_(config.numLayers) {
    if (config.numLayers < 1 || config.inputSize < 1 || config.hiddenSize < 1 || config.outChannels < 1)
        throw std::runtime_error("LSTM: sizes must be positive");
    const long long expected = config.expectedWeightCount();
    if (static_cast<long long>(weights.size()) != expected)
        throw std::runtime_error("LSTM: weight count mismatch: model expects " + std::to_string(expected) +
                                 " weights, file has " + std::to_string(weights.size()));
    const int h = hidden_;
    auto it = weights.cbegin();
    cells_.resize(static_cast<size_t>(config.numLayers));
    for (size_t l = 0; l < cells_.size(); ++l) {
        Cell& cell = cells_[l];
        cell.in = l == 0 ? config.inputSize : h;
        cell.hidden = h;
        cell.ldw = kernel::paddedRows(4 * h);
        const int depth = cell.in + h;
        cell.w.assign(static_cast<size_t>(cell.ldw) * depth, 0.0f);
        cell.bias.assign(static_cast<size_t>(cell.ldw), 0.0f);
        // Halving is exact in float, so the scaled products round as the unscaled ones do.
        auto scale = [h](int row) { return row >= 2 * h && row < 3 * h ? 1.0f : 0.5f; };
        for (int r = 0; r < 4 * h; ++r)
            for (int c = 0; c < depth; ++c) cell.w[static_cast<size_t>(c) * cell.ldw + r] = scale(r) * *it++;
        for (int r = 0; r < 4 * h; ++r) cell.bias[static_cast<size_t>(r)] = scale(r) * *it++;
        cell.h0.assign(it, it + h);
        it += h;
        cell.c0.assign(it, it + h);
        it += h;
        cell.xh.assign(static_cast<size_t>(depth), 0.0f);
        cell.c.assign(static_cast<size_t>(h), 0.0f);
        cell.gates.assign(static_cast<size_t>(cell.ldw), 0.0f);
    }
    headWeight_.assign(it, it + static_cast<long>(config.outChannels) * h);
    it += static_cast<long>(config.outChannels) * h;
    headBias_.assign(it, it + config.outChannels);
    scratch_.assign(static_cast<size_t>(kernel::paddedRows(h)), 0.0f);
    fastPath_ = fastKernelPath();
    if (fastPath_ != KernelPath::Generic && config.inputSize == 1 && h >= 8 && h <= 32) buildFast();
    restoreInitialState();
    // Half a second of silence settles the state; one sample when the rate is unknown.
    const int settle = static_cast<int>(0.5 * expectedSampleRate);
    setPrewarmSampleCount(settle <= 0 ? 1 : settle);
    setMaxBufferSize(kDefaultMaxBlock);
}

LSTM::~LSTM() = default;

void LSTM::buildFast() {
    const int h = hidden_, padded = kernel::paddedRows(h);
    fast_.resize(cells_.size());
    for (size_t l = 0; l < cells_.size(); ++l) {
        const Cell& cell = cells_[l];
        FastCell& f = fast_[l];
        const int depth = cell.in + h, rows = 4 * padded;
        f.w.assign(static_cast<size_t>(rows) * (cell.in + padded), 0.0f);
        f.bias.assign(static_cast<size_t>(rows), 0.0f);
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < h; ++k) {
                const size_t from = static_cast<size_t>(q * h + k), to = static_cast<size_t>(q * padded + k);
                for (int d = 0; d < depth; ++d)
                    f.w[static_cast<size_t>(d) * rows + to] = cell.w[static_cast<size_t>(d) * cell.ldw + from];
                f.bias[to] = cell.bias[from];
            }
        f.h.assign(static_cast<size_t>(padded), 0.0f);
        f.c.assign(static_cast<size_t>(padded), 0.0f);
        f.view = {f.w.data(), f.bias.data(), cell.in, h, padded};
    }
    const int outs = numOutputChannels(), ldw = kernel::paddedRows(outs);
    headPacked_.assign(static_cast<size_t>(ldw) * h, 0.0f);
    for (int o = 0; o < outs; ++o)
        for (int k = 0; k < h; ++k)
            headPacked_[static_cast<size_t>(k) * ldw + o] = headWeight_[static_cast<size_t>(o) * h + k];
    headRow_.assign(static_cast<size_t>(padded), 0.0f);
    std::copy(headWeight_.begin(), headWeight_.begin() + h, headRow_.begin());
}

void LSTM::restoreInitialState() {
    for (Cell& cell : cells_) {
        std::fill(cell.xh.begin(), cell.xh.begin() + cell.in, 0.0f);
        std::copy(cell.h0.begin(), cell.h0.end(), cell.xh.begin() + cell.in);
        cell.c = cell.c0;
    }
    for (size_t l = 0; l < fast_.size(); ++l) {
        std::copy(cells_[l].h0.begin(), cells_[l].h0.end(), fast_[l].h.begin());
        std::copy(cells_[l].c0.begin(), cells_[l].c0.end(), fast_[l].c.begin());
    }
}

void LSTM::setMaxBufferSize(int maxBlock) {
    DSP::setMaxBufferSize(maxBlock);
    if (!fast_.empty()) {
        const size_t n = static_cast<size_t>(maxBufferSize());
        for (auto& s : sequence_) s.assign(static_cast<size_t>(kernel::paddedRows(hidden_)) * n, 0.0f);
        headOut_.assign(static_cast<size_t>(numOutputChannels()) * n, 0.0f);
    }
    restoreInitialState();
}

void LSTM::processFast(float** input, float** output, int n) {
    // Layer by layer over the whole block: a cell at frame t needs only the cell below at t and itself
    // at t - 1, so this order gives the same result as frame by frame.
    const int outs = numOutputChannels();
    // One output channel: the last cell computes it along with its state.
    const detail::FastHeadView oneHead{headRow_.data(), outs == 1 ? headBias_[0] : 0.0f, output[0]};
    const float* x = input[0];
    long stride = 1;
    for (size_t l = 0; l < fast_.size(); ++l) {
        FastCell& f = fast_[l];
        float* out = sequence_[l % 2].data();
        const bool last = l + 1 == fast_.size();
        const detail::FastHeadView* head = last && outs == 1 ? &oneHead : nullptr;
        if (fastPath_ == KernelPath::Avx512)
            detail::runFastCellAvx512(f.view, x, stride, f.h.data(), f.c.data(), out, head, n);
        else
            detail::runFastCellAvx2(f.view, x, stride, f.h.data(), f.c.data(), out, head, n);
        x = out;
        stride = f.view.padded;
    }
    if (outs == 1) return;
    const kernel::MatTerm head{headPacked_.data(), hidden_, x, stride};
    kernel::denseForward(outs, n, &head, 1, headBias_.data(), nullptr, 0, headOut_.data(), outs);
    for (int o = 0; o < outs; ++o)
        for (int t = 0; t < n; ++t) output[o][t] = headOut_[static_cast<size_t>(t) * outs + static_cast<size_t>(o)];
}

void LSTM::step(float** input, float** output, int frame) {
    const int h = hidden_;
    Cell& first = cells_.front();
    for (int c = 0; c < first.in; ++c) first.xh[static_cast<size_t>(c)] = input[c][frame];
    const float* previous = nullptr;
    for (Cell& cell : cells_) {
        if (previous) std::copy(previous, previous + h, cell.xh.begin());
        float* g = cell.gates.data();
        detail::gateProduct(cell.w.data(), cell.ldw, cell.in + h, cell.bias.data(), cell.xh.data(), g);
        // Whole padded lengths (zeros beyond the real values): the tanh runs on full vectors only.
        activations::tanhInPlace(g, cell.ldw);
        float* c = cell.c.data();
        float* t = scratch_.data();
        updateCellState(g, h, c, t);
        activations::tanhInPlace(t, static_cast<long>(scratch_.size()));
        float* hOut = cell.xh.data() + cell.in;
        updateHidden(g + 3 * h, t, h, hOut);
        previous = hOut;
    }
    const float* hidden = previous;
    const int outs = numOutputChannels();
    for (int o = 0; o < outs; ++o) {
        const float* row = headWeight_.data() + static_cast<size_t>(o) * h;
        float acc = 0.0f;
        for (int k = 0; k < h; ++k) acc += row[k] * hidden[k];
        output[o][frame] = headBias_[static_cast<size_t>(o)] + acc;
    }
}

void LSTM::processBlock(float** input, float** output, int numFrames) {
    if (!fast_.empty()) {
        processFast(input, output, numFrames);
        return;
    }
    for (int i = 0; i < numFrames; ++i) step(input, output, i);
}

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double) {
    if (!config.is_object()) throw std::runtime_error("LSTM: config must be an object");
    auto c = std::make_unique<LSTMConfig>();
    c->numLayers = nam::detail::requiredSize(config, "num_layers", "LSTM", kMaxLayers);
    c->inputSize = nam::detail::requiredSize(config, "input_size", "LSTM", kMaxSize);
    c->hiddenSize = nam::detail::requiredSize(config, "hidden_size", "LSTM", kMaxSize);
    c->outChannels = nam::detail::optionalSize(config, "out_channels", "LSTM", kMaxOutChannels, 1);
    const int inChannels = nam::detail::optionalSize(config, "in_channels", "LSTM", kMaxSize, c->inputSize);
    if (inChannels != c->inputSize)
        throw std::runtime_error("LSTM: in_channels (" + std::to_string(inChannels) + ") must equal input_size (" +
                                 std::to_string(c->inputSize) + ")");
    return c;
}

}  // namespace nam::lstm
