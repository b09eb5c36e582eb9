#include "tools/nam-render/capture_render.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/capture/capture_model.h"
#include "tools/common/mono_wav.h"

namespace {

// The capture's details, printed before the error, stay before it.
int fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "nam-render: %s\n", message.c_str());
    return 1;
}

void printText(const char* label, const std::string& value) {
    if (!value.empty()) std::printf("  %-16s %s\n", label, value.c_str());
}

void printNumber(const char* label, bool has, double value, const char* unit) {
    if (has) std::printf("  %-16s %g%s\n", label, value, unit);
}

void printInfo(const vesh::NamFileInfo& info) {
    printText("architecture", info.architecture);
    printText("version", info.version);
    std::printf("  %-16s %g Hz%s\n", "sample rate", info.sampleRate, info.sampleRateKnown ? "" : " (assumed)");
    if (info.arbitraryRate) std::printf("  %-16s any\n", "host rate");
    printText("name", info.name);
    printText("modeled by", info.modeledBy);
    printText("gear make", info.gearMake);
    printText("gear model", info.gearModel);
    printText("gear type", info.gearType);
    printText("tone type", info.toneType);
    printText("date", info.date);
    printNumber("loudness", info.hasLoudness, info.loudness, " dB");
    printNumber("input level", info.hasInputLevel, info.inputLevelDbu, " dBu");
    printNumber("output level", info.hasOutputLevel, info.outputLevelDbu, " dBu");
    std::printf("  %-16s %s\n", "slimmable", info.slimmable ? "yes" : "no");
    std::printf("  %-16s %llu\n", "weights", static_cast<unsigned long long>(info.weightCount));
}

}  // namespace

int renderThroughCaptureModel(const std::string& modelPath, const std::string& modelText, const std::string& inPath,
                              const std::string& outPath, int block, double size) {
    std::string error;
    vesh::tools::MonoAudio in;
    if (!vesh::tools::readMono(inPath, &in, &error)) return fail(error);
    // Outside this range the capture model would only pass the input through.
    if (in.sampleRate < 8000 || in.sampleRate > 768000)
        return fail(inPath + " is at " + std::to_string(in.sampleRate) +
                    " Hz; captures play at host rates from 8000 to 768000 Hz");

    const float slimmableSize = size < 0.0 ? 1.0f : static_cast<float>(size);
    std::unique_ptr<vesh::CaptureModel> model =
        vesh::CaptureModel::create(modelText, in.sampleRate, block, slimmableSize, &error);
    if (!model) return fail(modelPath + ": " + error);
    if (size >= 0.0 && !model->info().slimmable)
        return fail(modelPath + ": --size given, but the model is not slimmable");

    std::printf("%s\n", modelPath.c_str());
    printInfo(model->info());
    std::printf("  %-16s %d samples at %d Hz\n", "latency", model->latencySamples(), in.sampleRate);

    vesh::tools::MonoAudio out{std::vector<float>(in.samples.size()), in.sampleRate};
    bool faulted = false;
    for (size_t at = 0; at < in.samples.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.samples.size() - at));
        if (!model->process(in.samples.data() + at, out.samples.data() + at, n)) faulted = true;
    }
    if (!vesh::tools::writeMono(outPath, out, &error)) return fail(error);
    if (faulted) return fail(modelPath + ": the output stopped being finite; the rest of " + outPath + " is silent");
    std::printf("%s: %zu samples at %d Hz\n", outPath.c_str(), out.samples.size(), in.sampleRate);
    return 0;
}
