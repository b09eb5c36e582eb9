#include "tools/vesh-render/plugin_render.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "sdk/vst3/host/host_message.h"
#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tools/vesh-render/state_file_check.h"

namespace vesh::render {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

bool readBytes(const std::string& path, std::vector<char>* bytes, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

// Asks the controller to load a preset through the request message, as an
// editor would. The controller's edits wait in the handler for the first
// block; its messages reach the processor through the connection.
bool loadPreset(Host::PluginInstance& plugin, const std::string& file, std::vector<std::string>* notes,
                std::string* error) {
    FUnknownPtr<IConnectionPoint> controller(plugin.controller());
    if (!controller) {
        *error = "the controller takes no messages";
        return false;
    }
    auto message = owned(new Host::HostMessage());
    message->setMessageID("VeshPreset");
    const std::string fn = "load";
    const std::string args = nlohmann::json::array({file}).dump();
    message->getAttributes()->setBinary("fn", fn.data(), static_cast<uint32>(fn.size()));
    message->getAttributes()->setBinary("args", args.data(), static_cast<uint32>(args.size()));
    const void* data = nullptr;
    uint32 size = 0;
    if (controller->notify(message) != kResultOk ||
        message->getAttributes()->getBinary("result", data, size) != kResultOk || !data) {
        *error = file + ": the controller did not answer the preset load";
        return false;
    }
    const char* text = static_cast<const char*>(data);
    const nlohmann::json answer = nlohmann::json::parse(text, text + size, nullptr, false);
    if (!answer.is_object() || answer.value("ok", false) != true) {
        const auto message = answer.is_object() ? answer.find("error") : answer.end();
        *error = answer.is_object() && message != answer.end() && message->is_string() ? message->get<std::string>()
                                                                                           : file + ": not loaded";
        return false;
    }
    // A const lookup of a missing key is undefined, so each level is found.
    const auto state = answer.find("state");
    if (state == answer.end() || !state->is_object()) return true;
    if (const auto found = state->find("notes"); found != state->end() && found->is_array())
        for (const nlohmann::json& note : *found)
            if (note.is_string()) notes->push_back(note.get<std::string>());
    return true;
}

// The chain slots whose capture did not load, as the controller reports
// them once the render has played (offline, every load has finished by then).
std::vector<std::string> failedCaptures(Host::PluginInstance& plugin) {
    std::vector<std::string> lines;
    FUnknownPtr<IConnectionPoint> controller(plugin.controller());
    if (!controller) return lines;
    auto message = owned(new Host::HostMessage());
    message->setMessageID("VeshChain");
    const std::string fn = "state";
    message->getAttributes()->setBinary("fn", fn.data(), static_cast<uint32>(fn.size()));
    const void* data = nullptr;
    uint32 size = 0;
    if (controller->notify(message) != kResultOk ||
        message->getAttributes()->getBinary("result", data, size) != kResultOk || !data)
        return lines;
    const char* text = static_cast<const char*>(data);
    const nlohmann::json answer = nlohmann::json::parse(text, text + size, nullptr, false);
    const auto slots = answer.is_object() ? answer.find("slots") : answer.end();
    if (!answer.is_object() || slots == answer.end() || !slots->is_array()) return lines;
    for (const nlohmann::json& slot : *slots) {
        if (!slot.is_object()) continue;
        const bool missing = slot.value("missing", false);
        if (!missing && slot.value("state", std::string()) != "error") continue;
        std::string line = "capture slot " + std::to_string(slot.value("slot", -1) + 1);
        std::string file = slot.value("file", std::string());
        if (const auto ref = slot.find("ref"); file.empty() && ref != slot.end() && ref->is_object())
            file = ref->value("path", std::string());
        if (!file.empty()) line += " (" + file + ")";
        const std::string error = slot.value("error", std::string());
        line += missing ? ": the file is missing" : error.empty() ? ": could not be loaded" : ": " + error;
        lines.push_back(line + "; played without it");
    }
    return lines;
}

// Every id the controller registers; a value for any other id would go
// nowhere.
bool checkParamIds(IEditController& controller, const PluginSettings& settings, std::string* error) {
    std::vector<ParamID> known;
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk) known.push_back(info.id);
    }
    for (const auto& [id, value] : settings.params)
        if (std::find(known.begin(), known.end(), id) == known.end()) {
            *error = "--param " + std::to_string(id) + ": the plug-in has no parameter " + std::to_string(id) +
                     " (docs/parameters.md lists them)";
            return false;
        }
    return true;
}

bool playAll(Host::PluginInstance& plugin, const PluginSettings& settings, const tools::MonoAudio& in,
             tools::StereoAudio* out, PluginReport* report, std::string* error) {
    float* inL = plugin.input(0, 0);
    float* inR = plugin.input(0, 1);
    float* outL = plugin.output(0, 0);
    float* outR = plugin.output(0, 1);
    if (!inL || !outL) {
        *error = "the plug-in has no main audio input and output";
        return false;
    }
    out->sampleRate = in.sampleRate;
    out->left.assign(in.samples.size(), 0.0f);
    out->right.assign(in.samples.size(), 0.0f);
    // The controller is told first, as an editor edit would; the processor
    // gets the same values as changes of the first block.
    for (auto& [id, value] : settings.params) {
        plugin.controller()->setParamNormalized(id, value);
        plugin.inputChanges().add(id, 0, value);
    }
    const size_t block = static_cast<size_t>(settings.block);
    double seconds = 0.0;
    for (size_t pos = 0; pos < in.samples.size(); pos += block) {
        const size_t n = std::min(in.samples.size() - pos, block);
        std::copy_n(in.samples.data() + pos, n, inL);
        if (inR) std::copy_n(in.samples.data() + pos, n, inR);
        const auto start = std::chrono::steady_clock::now();
        const tresult r = plugin.process(static_cast<int32>(n));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r != kResultOk) {
            *error = "process failed at sample " + std::to_string(pos) + ": result " + std::to_string(r);
            return false;
        }
        std::copy_n(outL, n, out->left.data() + pos);
        std::copy_n(outR ? outR : outL, n, out->right.data() + pos);
    }
    report->seconds = seconds;
    report->latencySamples = plugin.latencySamples();
    return true;
}

}  // namespace

bool renderPlugin(const PluginSettings& settings, const tools::MonoAudio& in, tools::StereoAudio* out,
                  PluginReport* report, std::string* error) {
    std::vector<char> state;
    if (!settings.stateFile.empty()) {
        report->badInput = true;
        if (!readBytes(settings.stateFile, &state, error)) return false;
        const StateFileCheck check = checkStateFile(state);
        if (!check.error.empty()) {
            *error = settings.stateFile + ": " + check.error;
            return false;
        }
        if (!check.warning.empty()) report->stateWarning = settings.stateFile + ": " + check.warning;
        report->badInput = false;
    }

    auto module = Host::Module::load(settings.bundle, *error);
    if (!module) return false;
    const Host::ClassRecord* processorClass = module->findClass(kVstAudioEffectClass);
    if (!processorClass) {
        *error = settings.bundle + ": the factory has no audio processor class";
        return false;
    }
    auto plugin = Host::PluginInstance::create(*module, processorClass->cid, *error);
    if (!plugin) return false;
    if (!checkParamIds(*plugin->controller(), settings, error)) {
        report->badInput = true;
        plugin->close();
        return false;
    }
    if (!settings.stateFile.empty() && !plugin->restoreState(state, *error)) {
        *error = settings.stateFile + ": " + *error;
        return false;
    }
    // As a host's export: every block waits for the loads it needs.
    plugin->setProcessMode(kOffline);
    if (!plugin->prepare(static_cast<double>(in.sampleRate), settings.block, *error)) return false;
    if (!settings.presetFile.empty() && !loadPreset(*plugin, settings.presetFile, &report->presetNotes, error)) {
        plugin->close();
        return false;
    }
    const bool ok = playAll(*plugin, settings, in, out, report, error);
    if (ok) report->failedLoads = failedCaptures(*plugin);
    plugin->close();
    return ok;
}

}  // namespace vesh::render
