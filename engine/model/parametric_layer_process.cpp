// One block through one layer. Every value is a float and every multiply and
// add is rounded on its own (the build passes -ffp-contract=off); the fused
// kernels are checked against exactly this order.

#include "engine/model/parametric_layer.h"

namespace vesh {

namespace {

// out(r, i) = mixin(r, i) over rows of a condition matrix C': for each
// condition row c in order, out(:, i) = C'(c, i) * W(:, c) + out(:, i).
void fullMixin(const nam::Matrix& weight, const nam::Matrix& condition, nam::Matrix& out, int n) {
    const long rows = out.rows();
    for (int i = 0; i < n; ++i) {
        float* o = out.col(i).data();
        // Starting from zero and adding one condition row at a time fixes the rounding order. A
        // condition column of (2, 3) with weights (0.5, 1) takes an output from 0 to 1 and then to
        // 4.
        for (long r = 0; r < rows; ++r) o[r] = 0.0f;
        for (long c = 0; c < condition.rows(); ++c) {
            const float v = condition(c, i);
            const float* w = weight.col(c).data();
            for (long r = 0; r < rows; ++r) {
                const float p = v * w[r];
                o[r] = p + o[r];
            }
        }
    }
}

}  // namespace

// Convolved input plus mixed-in condition gives z, the activation runs on z in place, and z then
// feeds the residual path and the head. n must not exceed the block size given to prepare.
void ParametricLayer::process(const nam::Matrix& input, const BlockCondition& condition, int n) {
    const float* x = condition.x;
    const long b = bottleneck;

    const nam::Matrix* convIn = &input;
    // The modulated signal goes to its own buffer because the unmodified input is needed again for
    // the residual sum at the end.
    if (const FilmConv* f = film[kConvPreFilm].get()) {
        f->apply(input.data(), input.rows(), convPreOut.data(), convPreOut.rows(), x, n);
        convIn = &convPreOut;
    }
    conv.process(convIn->leftCols(n), n);
    nam::Matrix& convOutput = conv.output();
    if (const FilmConv* f = film[kConvPostFilm].get()) f->applyInPlace(convOutput.data(), convOutput.rows(), x, n);

    const FilmConv* mixPre = film[kInputMixinPreFilm].get();
    const FilmConv* mixPost = film[kInputMixinPostFilm].get();
    if (mixPre) {
        // condition.full must be set for a layer with this site.
        const nam::Matrix& full = *condition.full;
        mixPre->apply(full.data(), full.rows(), modCondition.data(), modCondition.rows(), x, n);
        // After this FiLM the knob rows can differ from sample to sample, so the folded knob terms
        // no longer apply and the full weight matrix has to be multiplied.
        fullMixin(inputMixin->weight(), modCondition, mixinOut, n);
        if (mixPost) mixPost->applyInPlace(mixinOut.data(), mixinOut.rows(), x, n);
    } else if (mixPost) {
        inputMixin->process(x, n, mixinOut.data(), mixinOut.rows());
        mixPost->applyInPlace(mixinOut.data(), mixinOut.rows(), x, n);
    }
    if (mixPre || mixPost) {
        z.leftCols(n) = convOutput.topRows(convOut).leftCols(n) + mixinOut.leftCols(n);
    } else {
        // Without a mixin FiLM, the audio weight, the folded knob term and the convolution output
        // are summed in one pass. With x = 0.5, weight 2, term 0.25 and convolution output 1, m is
        // 1.25 and z is 2.25.
        const float* w = inputMixin->audioWeights();
        for (int i = 0; i < n; ++i) {
            const float* t = inputMixin->termColumn(i);
            const float* c = convOutput.col(i).data();
            float* zc = z.col(i).data();
            const float xi = x[i];
            for (int r = 0; r < convOut; ++r) {
                const float p = xi * w[r];
                const float m = p + t[r];
                zc[r] = m + c[r];
            }
        }
    }

    if (const FilmConv* f = film[kActivationPreFilm].get()) f->applyInPlace(z.data(), z.rows(), x, n);

    switch (gatingMode) {
        // Reads all 2 * b rows and writes the result over the top b rows. The lower half is
        // leftover data from here on, which is why later steps take topRows(b).
        case kGated: gating->apply(z.leftCols(n), z.topRows(b).leftCols(n)); break;
        case kBlended: blending->apply(z.leftCols(n), z.topRows(b).leftCols(n)); break;
        // z has exactly convOut rows and its columns lie back to back, so one call covers the
        // block: 8 rows and 64 samples are 512 values.
        default: activation->apply(z.data(), static_cast<long>(convOut) * n); break;
    }

    if (const FilmConv* f = film[kActivationPostFilm].get()) f->applyInPlace(z.data(), z.rows(), x, n);

    if (layer1x1) {
        layer1x1->process(z.topRows(b).leftCols(n), n);
        if (const FilmConv* f = film[kLayer1x1PostFilm].get()) {
            nam::Matrix& o = layer1x1->output();
            f->applyInPlace(o.data(), o.rows(), x, n);
        }
    }

    if (head1x1) {
        head1x1->process(z.topRows(b).leftCols(n), n);
        nam::Matrix& o = head1x1->output();
        if (const FilmConv* f = film[kHead1x1PostFilm].get()) f->applyInPlace(o.data(), o.rows(), x, n);
        headOutput.leftCols(n) = o.leftCols(n);
    } else if (!headIsZ) {
        // Reached only by gated or blended layers without a head 1x1; z has twice the rows the
        // head accumulator expects, so the top half is copied out.
        headOutput.leftCols(n) = z.topRows(b).leftCols(n);
    }

    // Without a layer 1x1 the next layer gets this layer's input unchanged, and this layer
    // contributes through its head alone.
    if (layer1x1)
        output.leftCols(n) = input.leftCols(n) + layer1x1->output().leftCols(n);
    else
        output.leftCols(n) = input.leftCols(n);
}

}  // namespace vesh
