// A .nam capture file as the capture chain loads it: the whole text through
// CaptureModel::create (JSON, version rules, architecture and weights, the
// rate bridge), then one block through a model it accepts, whose output must
// be finite or the fault flag raised. The size class label reads the same
// text. The first byte picks the slimmable size.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/capture/capture_model.h"
#include "fuzz/fuzz_scratch.h"
#include "plugin/chain/capture_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const float slimmable = static_cast<float>(data[0] & 1);
    const std::string text(vesh::fuzz::textOf(data + 1, size - 1));
    (void)OlvarenVesh::captureSizeClassOfText(text);
    std::string error;
    auto model = vesh::CaptureModel::create(text, 48000.0, 64, slimmable, &error);
    if (!model) {
        if (error.empty()) {
            std::fprintf(stderr, "a refused capture gave no message\n");
            std::abort();
        }
        return 0;
    }
    std::vector<float> in(64), out(64);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(0.1f * static_cast<float>(i));
    const bool ok = model->process(in.data(), out.data(), 64);
    if (ok && !model->hasFaulted())
        for (float v : out)
            if (!std::isfinite(v)) {
                std::fprintf(stderr, "a capture gave a non-finite sample without faulting\n");
                std::abort();
            }
    return 0;
}
