#pragma once

// The AVX2/FMA and AVX-512 kernels behind the LSTM's specialised path (lstm.h). Plain types only: the
// kernels' translation units include nothing that has inline library code.

namespace nam::lstm::detail {

// One cell's packed weights. Each of the four gates (input, forget, cell, output) has `padded` rows
// (hidden rounded up to 8, zero beyond the real ones); the input, forget and output rows are halved, so
// that one tanh gives their sigmoids as 0.5 + 0.5 tanh.
struct FastCellView {
    const float* w;     // (in + padded) columns of 4 x padded rows: the inputs, then the hidden values
                        // (zero columns beyond hidden)
    const float* bias;  // 4 x padded, halved likewise
    int in, hidden, padded;
};

// A one-channel head on the hidden state: y = bias + w . h.
struct FastHeadView {
    const float* w;  // padded
    float bias;
    float* y;        // one value per frame
};

// Runs the cell over n frames: frame t's input is x[t * xStride + 0 .. in); h and c (padded each) hold
// the state and are updated; hOut[t * padded ..] receives every frame's hidden state, and head.y[t] the
// head's output when head is not null. padded is 8, 16, 24 or 32.
void runFastCellAvx2(const FastCellView& cell, const float* x, long xStride, float* h, float* c, float* hOut,
                     const FastHeadView* head, int n);
// The same with AVX-512 F, VL, DQ and BW.
void runFastCellAvx512(const FastCellView& cell, const float* x, long xStride, float* h, float* c, float* hOut,
                       const FastHeadView* head, int n);

}  // namespace nam::lstm::detail
