// nam-render MODEL.nam IN.wav OUT.wav [--block N] [--size S] [--raw]   (options in any position)
//
// Plays a .nam capture over a WAV file. A multi-channel input is mixed to mono; the output is a mono 32-bit
// float WAV at the same rate.
//
// By default the capture plays through vesh::CaptureModel, as the plug-in plays it: any input rate from 8000
// to 768000 Hz, the model running at its own rate inside the rate bridge; the capture's metadata and the
// latency in samples are printed, and the output is not shifted to hide that latency.
//
// --raw: sdk/nam alone: prewarm on reset, reset at the model's rate and the block size, then blocks of that
// size. The input's rate must equal the model's (48000 Hz when the file does not state one): there is no
// resampling there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/model_factory.h"
#include "sdk/nam/slimmable.h"
#include "tools/common/command_line.h"
#include "tools/common/mono_wav.h"
#include "tools/nam-render/capture_render.h"

namespace {

constexpr const char* kUsage =
    "usage: nam-render MODEL.nam IN.wav OUT.wav [--block N] [--size S] [--raw]\n"
    "  Plays a capture over a WAV file through the capture model, at the file's rate.\n"
    "  --raw      plain sdk/nam at the model's rate, in blocks of N (default 512)\n"
    "  --size S   slimmable size from 0 to 1\n"
    "  Options may come before or after the files.\n";

int usageError(const std::string& message) { return vesh::tools::usageError("nam-render", message, kUsage); }

// What went to stdout before the error comes first, also when both streams
// share one terminal or pipe.
int fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "nam-render: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv),
                                       {{"--block", 1}, {"--size", 1}, {"--raw", 0}}, &cl, &error))
        return usageError(error);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    if (cl.positionals.size() != 3) return usageError("expected MODEL.nam IN.wav OUT.wav");
    const std::string modelPath = cl.positionals[0], inPath = cl.positionals[1], outPath = cl.positionals[2];
    long block = 512;
    double size = -1.0;
    bool raw = false;
    for (const vesh::tools::Option& o : cl.options) {
        if (o.name == "--block") {
            if (!vesh::tools::parseInteger(o.values[0], 1, 65536, &block))
                return usageError("--block needs an integer from 1 to 65536");
        } else if (o.name == "--size") {
            if (!vesh::tools::parseNumber(o.values[0], &size) || size < 0.0 || size > 1.0)
                return usageError("--size needs a number from 0 to 1");
        } else if (o.name == "--raw") {
            raw = true;
        }
    }

    std::ifstream modelFile(modelPath, std::ios::binary);
    if (!modelFile) return fail("cannot open " + modelPath);
    const std::string text((std::istreambuf_iterator<char>(modelFile)), std::istreambuf_iterator<char>());
    if (!raw) return renderThroughCaptureModel(modelPath, text, inPath, outPath, static_cast<int>(block), size);
    std::unique_ptr<nam::DSP> dsp;
    try {
        dsp = nam::createDsp(nlohmann::json::parse(text), {.prewarmOnReset = true});
    } catch (const std::exception& e) {
        return fail(modelPath + ": " + e.what());
    }
    if (dsp->numInputChannels() != 1 || dsp->numOutputChannels() != 1)
        return fail(modelPath + ": the model has " + std::to_string(dsp->numInputChannels()) + " inputs and " +
                    std::to_string(dsp->numOutputChannels()) + " outputs; only mono models are played");
    if (size >= 0.0) {
        auto* slim = dynamic_cast<nam::SlimmableModel*>(dsp.get());
        if (!slim) return fail(modelPath + ": --size given, but the model is not slimmable");
        try {
            slim->setSlimmableSize(size);
        } catch (const std::exception& e) {
            return fail(std::string("slimmable size: ") + e.what());
        }
    }
    const double modelRate = dsp->hasExpectedSampleRate() ? dsp->expectedSampleRate() : 48000.0;

    vesh::tools::MonoAudio in;
    if (!vesh::tools::readMono(inPath, &in, &error)) return fail(error);
    if (std::fabs(in.sampleRate - modelRate) > 0.5)
        return fail(inPath + " is at " + std::to_string(in.sampleRate) + " Hz but the model plays at " +
                    std::to_string(static_cast<long>(std::lround(modelRate))) + " Hz; resample the input first");

    dsp->reset(modelRate, static_cast<int>(block));
    vesh::tools::MonoAudio out{std::vector<float>(in.samples.size()), in.sampleRate};
    for (size_t at = 0; at < in.samples.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.samples.size() - at));
        float* ip = in.samples.data() + at;
        float* op = out.samples.data() + at;
        dsp->process(&ip, &op, n);
    }
    if (!vesh::tools::writeMono(outPath, out, &error)) return fail(error);
    std::printf("%s: %zu samples at %d Hz through %s\n", outPath.c_str(), out.samples.size(), out.sampleRate,
                modelPath.c_str());
    return 0;
}
