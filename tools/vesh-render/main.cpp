// vesh-render [--amp ECO.nam HQ.nam | --amp-channel N] [--quality eco|hq] [--knob NAME=VALUE ...]
//             [--gain DB] IN.wav OUT.wav
// vesh-render --demo-input OUT.wav
// vesh-render --plugin PATH.vst3 [--state FILE] [--preset FILE.veshpreset] [--param ID=VALUE ...] [--block N]
//             IN.wav OUT.wav
//
// Plays a WAV file at its own rate through the amp engine with one channel
// loaded from its eco and hq model files ("" leaves one out), or through
// channel N (default 0) of the installed amps as the plug-in's catalogue
// scan finds them, in an engine built as the plug-in builds it. A
// multi-channel input is mixed to mono; the output is a mono 32-bit float
// WAV at the same rate, not shifted to hide the latency. Knob values are
// positions from 0 to 1; the gain is the engine's input gain in dB.
// --demo-input writes a synthesized guitar phrase to play through it.
// --plugin loads the built module through its factory and plays the input
// through the whole plug-in as a host would, the processor state restored
// from FILE, the preset loaded by the controller (its warnings printed) and
// the normalised parameter values in force from the first block; the output
// is a stereo 32-bit float WAV at the input's rate.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "tools/common/command_line.h"
#include "tools/common/mono_wav.h"
#include "tools/common/wav_declared_length.h"
#include "tools/vesh-render/amp_render.h"
#include "tools/vesh-render/catalogue_render.h"
#include "tools/vesh-render/demo_input.h"
#include "tools/vesh-render/plugin_render.h"

namespace {

constexpr const char* kUsage =
    "usage: vesh-render [--amp ECO.nam HQ.nam | --amp-channel N] [--quality eco|hq]\n"
    "                   [--knob NAME=VALUE ...] [--gain DB] IN.wav OUT.wav\n"
    "       vesh-render --demo-input OUT.wav\n"
    "       vesh-render --plugin PATH.vst3 [--state FILE] [--preset FILE.veshpreset] [--param ID=VALUE ...]\n"
    "                   [--block N] IN.wav OUT.wav\n"
    "  ECO.nam or HQ.nam may be \"\" when the channel has no such model.\n"
    "  Without --amp, channel N (default 0) of the installed amps plays.\n"
    "  Knob values are positions from 0 to 1. Options may come before or after the files.\n"
    "  --plugin plays the input through the plug-in module; parameter values are normalised (0 to 1)\n"
    "  and the block size is 1 to 8192 samples (default 512). --preset loads the preset through the\n"
    "  controller before the first block, as the editor does; --param values apply after it.\n";

int usageError(const std::string& message) { return vesh::tools::usageError("vesh-render", message, kUsage); }

int fail(const std::string& message) {
    std::fprintf(stderr, "vesh-render: %s\n", message.c_str());
    return 1;
}

// A bad input file or argument: the caller's to mend, exit status 2.
int badInput(const std::string& message) {
    std::fprintf(stderr, "vesh-render: %s\n", message.c_str());
    return 2;
}

void warn(const std::string& message) { std::fprintf(stderr, "vesh-render: warning: %s\n", message.c_str()); }

// An input cut short plays as far as it goes, with a warning.
bool readInput(const std::string& path, vesh::tools::MonoAudio* in, std::string* error) {
    if (!vesh::tools::readMono(path, in, error)) return false;
    if (const std::string note = vesh::tools::truncationNote(path, static_cast<std::int64_t>(in->samples.size()));
        !note.empty())
        warn(note);
    return true;
}

// Peak in dBFS and the count of samples that are not finite.
void printLevels(const vesh::tools::MonoAudio& out) {
    float peak = 0.0f;
    std::size_t bad = 0;
    for (float v : out.samples) {
        if (!std::isfinite(v))
            ++bad;
        else
            peak = std::max(peak, std::fabs(v));
    }
    std::printf("peak: %.2f dBFS, %zu non-finite samples\n", peak > 0.0f ? 20.0 * std::log10(peak) : -999.0, bad);
}

void printTiming(int latencySamples, double seconds, std::size_t frames, int rate) {
    const double audioSeconds = static_cast<double>(frames) / rate;
    std::printf("latency: %d samples (%.2f ms at %d Hz)\n", latencySamples, 1000.0 * latencySamples / rate, rate);
    if (audioSeconds > 0.0)
        std::printf("real-time factor: %.4f (%.3f s of processing for %.3f s of audio)\n", seconds / audioSeconds,
                    seconds, audioSeconds);
}

int renderThroughPlugin(const vesh::render::PluginSettings& plugin, const std::string& inPath,
                        const std::string& outPath) {
    std::string error;
    vesh::tools::MonoAudio in;
    if (!readInput(inPath, &in, &error)) return badInput(error);
    vesh::tools::StereoAudio out;
    vesh::render::PluginReport report;
    if (!vesh::render::renderPlugin(plugin, in, &out, &report, &error))
        return report.badInput ? badInput(error) : fail(error);
    if (!report.stateWarning.empty()) warn(report.stateWarning);
    for (const std::string& note : report.presetNotes) std::printf("preset warning: %s\n", note.c_str());
    for (const std::string& line : report.failedLoads) std::fprintf(stderr, "vesh-render: %s\n", line.c_str());
    if (!vesh::tools::writeStereo(outPath, out, &error)) return fail(error);
    vesh::tools::MonoAudio left{out.left, out.sampleRate};
    vesh::tools::MonoAudio right{out.right, out.sampleRate};
    std::printf("left ");
    printLevels(left);
    std::printf("right ");
    printLevels(right);
    printTiming(static_cast<int>(report.latencySamples), report.seconds, in.samples.size(), in.sampleRate);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv),
                                       {{"--amp", 2},
                                        {"--amp-channel", 1},
                                        {"--demo-input", 1},
                                        {"--quality", 1},
                                        {"--knob", 1},
                                        {"--gain", 1},
                                        {"--plugin", 1},
                                        {"--state", 1},
                                        {"--preset", 1},
                                        {"--param", 1},
                                        {"--block", 1}},
                                       &cl, &error))
        return usageError(error);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    vesh::render::AmpSettings settings;
    bool haveAmp = false;
    int channel = -1;
    std::string demoInput;
    vesh::render::PluginSettings plugin;
    bool pluginOnly = false;  // an option that only --plugin takes was given
    for (const vesh::tools::Option& o : cl.options) {
        const std::string& a = o.values[0];  // every option here takes a value
        if (o.name == "--amp") {
            settings.eco = o.values[0];
            settings.hq = o.values[1];
            haveAmp = true;
        } else if (o.name == "--amp-channel") {
            long n = 0;
            if (!vesh::tools::parseInteger(a, 0, 1000000, &n))
                return usageError("--amp-channel needs a channel index from 0");
            channel = static_cast<int>(n);
        } else if (o.name == "--demo-input") {
            demoInput = a;
        } else if (o.name == "--quality") {
            if (a != "eco" && a != "hq") return usageError("--quality is eco or hq");
            settings.quality = a == "hq" ? 1 : 0;
        } else if (o.name == "--knob") {
            const size_t eq = a.find('=');
            float value = 0.0f;
            if (eq == std::string::npos || eq == 0 || !vesh::tools::parseNumber(a.substr(eq + 1), &value) ||
                value < 0.0f || value > 1.0f)
                return usageError("--knob needs NAME=VALUE with a value from 0 to 1 (got \"" + a + "\")");
            settings.knobs.emplace_back(a.substr(0, eq), value);
        } else if (o.name == "--gain") {
            if (!vesh::tools::parseNumber(a, &settings.gainDb)) return usageError("--gain needs a number of dB");
        } else if (o.name == "--plugin") {
            plugin.bundle = a;
        } else if (o.name == "--state") {
            plugin.stateFile = a;
            pluginOnly = true;
        } else if (o.name == "--preset") {
            plugin.presetFile = a;
            pluginOnly = true;
        } else if (o.name == "--param") {
            const size_t eq = a.find('=');
            long id = 0;
            double value = 0.0;
            if (eq == std::string::npos || !vesh::tools::parseInteger(a.substr(0, eq), 0, 0x7FFFFFFF, &id) ||
                !vesh::tools::parseNumber(a.substr(eq + 1), &value) || value < 0.0 || value > 1.0)
                return usageError("--param needs ID=VALUE with a value from 0 to 1 (got \"" + a + "\")");
            plugin.params.emplace_back(static_cast<unsigned>(id), value);
            pluginOnly = true;
        } else if (o.name == "--block") {
            long n = 0;
            if (!vesh::tools::parseInteger(a, 1, 8192, &n)) return usageError("--block needs 1 to 8192 samples");
            plugin.block = static_cast<int>(n);
            pluginOnly = true;
        }
    }
    const std::vector<std::string>& files = cl.positionals;
    if (!demoInput.empty()) {
        if (haveAmp || channel >= 0 || !files.empty()) return usageError("--demo-input takes no other options or files");
        const vesh::tools::MonoAudio phrase = vesh::render::demoGuitarPhrase();
        if (!vesh::tools::writeMono(demoInput, phrase, &error)) return fail(error);
        std::printf("wrote %s (%.2f s of synthesized guitar at %d Hz)\n", demoInput.c_str(),
                    static_cast<double>(phrase.samples.size()) / phrase.sampleRate, phrase.sampleRate);
        return 0;
    }
    if (files.size() != 2) return usageError("expected IN.wav OUT.wav");
    if (pluginOnly && plugin.bundle.empty()) return usageError("--state, --preset, --param and --block need --plugin");
    if (!plugin.bundle.empty())
        return haveAmp || channel >= 0 || !settings.knobs.empty()
                   ? usageError("--plugin takes no --amp, --amp-channel or --knob")
                   : renderThroughPlugin(plugin, files[0], files[1]);
    if (haveAmp && channel >= 0) return usageError("--amp and --amp-channel exclude each other");
    if (haveAmp && settings.eco.empty() && settings.hq.empty())
        return usageError("give at least one of ECO.nam and HQ.nam");

    vesh::tools::MonoAudio in, out;
    if (!readInput(files[0], &in, &error)) return badInput(error);
    if (in.sampleRate < 8000 || in.sampleRate > 768000)
        std::fprintf(stderr, "vesh-render: %d Hz is outside 8000..768000 Hz; the amp passes the input through\n",
                     in.sampleRate);
    vesh::render::RenderReport report;
    if (haveAmp) {
        if (!vesh::render::renderAmp(settings, in, &out, &report, &error)) return fail(error);
    } else {
        const std::string& log = OlvarenVesh::ampCatalogueLog();
        std::printf("amp catalogue log:%s%s", log.empty() ? " (empty)\n" : "\n", log.c_str());
        vesh::render::CatalogueChannel played;
        std::string buildErrors;
        if (!vesh::render::renderCatalogueChannel(channel < 0 ? 0 : channel, settings, in, &out, &report, &played,
                                                  &buildErrors, &error))
            return fail(error);
        if (!buildErrors.empty()) std::printf("engine build errors:\n%s", buildErrors.c_str());
        std::printf("channel %d of %d: %s (%s), engine slot %d\n", channel < 0 ? 0 : channel, played.channelCount,
                    played.displayName.c_str(), played.channelId.c_str(), played.engineSlot);
    }
    if (!vesh::tools::writeMono(files[1], out, &error)) return fail(error);
    printLevels(out);

    printTiming(report.latencySamples, report.seconds, in.samples.size(), in.sampleRate);
    return 0;
}
