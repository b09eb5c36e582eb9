/*
 * Builds a playable mono model from the text of a capture file. create() owns the attempt and
 * hands out an object only when load() has succeeded. load() goes from parsing to file info,
 * network, channel check, size and finally preparation, and stops at the first step that fails
 * with a message for the caller.
 */
#include "engine/capture/capture_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/capture/capture_model_impl.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/slimmable.h"

namespace vesh {

namespace {

// Read at run time, so the compiler cannot drop the table or the parsers it
// names.
volatile int gLoadRow = kNamWaveNet;

// Returns false so that a failing step can report and leave in one statement; a null error pointer
// just drops the message.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

// Standard exceptions that escape load() also end as a null result with a message, and the
// half-built model is destroyed on the way out.
std::unique_ptr<CaptureModel> CaptureModel::create(const std::string& fileText, double hostRate, int maxBlock,
                                                   float slimmableSize, std::string* error) {
    try {
        auto model = std::make_unique<CaptureModelImpl>();
        if (!model->load(fileText, hostRate, maxBlock, slimmableSize, error)) return nullptr;
        return model;
    } catch (const std::exception& e) {
        fail(error, std::string("the model could not be built: ") + e.what());
        return nullptr;
    }
}

bool CaptureModelImpl::load(const std::string& fileText, double hostRate, int maxBlock, float slimmableSize,
                            std::string* error) {
    const auto table = linkedNamArchitectures();
    // Copied once because the variable is volatile: the range check and the indexing must see the
    // same value.
    const int row = gLoadRow;
    if (row < 0 || static_cast<size_t>(row) >= table.size() || table[static_cast<size_t>(row)].parser == nullptr)
        return fail(error, "NAM core architectures are not linked");

    nlohmann::json document;
    // Unreadable text or file info is turned away before any network is built.
    if (!parseNamText(fileText, &document, error)) return false;
    if (!readNamFileInfo(document, &info_, error)) return false;

    try {
        dsp_ = nam::createDsp(document, {.prewarmOnReset = false});
    } catch (const std::exception& e) {
        return fail(error, std::string("the model could not be built: ") + e.what());
    }
    if (!dsp_) return fail(error, "the model could not be built");
    document = nlohmann::json();  // the weights live in the network now

    const int inputs = dsp_->numInputChannels();
    const int outputs = dsp_->numOutputChannels();
    // Checked before preparation, so a network with, say, two inputs never reaches it.
    if (inputs != 1 || outputs != 1)
        return fail(error, "the model has " + std::to_string(inputs) + " inputs and " + std::to_string(outputs) +
                               " outputs; captures are mono");

    // The cast gives null for a network without adjustable size, and the requested size is then
    // ignored. Otherwise it is limited to 0..1, so 1.7 becomes 1.0, and it is applied before
    // prepare() so that preparation sees the chosen size.
    if (auto* slim = dynamic_cast<nam::SlimmableModel*>(dsp_.get())) {
        // NaN would slip through a clamp; it means no particular size, so full.
        const double size = std::isnan(slimmableSize) ? 1.0 : std::clamp(static_cast<double>(slimmableSize), 0.0, 1.0);
        try {
            slim->setSlimmableSize(size);
        } catch (const std::exception& e) {
            return fail(error, std::string("slimmable size: ") + e.what());
        }
        info_.slimmable = true;
    }

    // This flag and the model rate are filled in ahead of prepare(), so they already describe the
    // new network when it runs.
    info_.arbitraryRate = dsp_->adaptsToAnySampleRate();
    modelRate_ = info_.sampleRate;

    // A failure here leaves dsp_ and info_ set, so the object must not be used after load()
    // returns false; create() discards it.
    try {
        prepare(hostRate, maxBlock);
    } catch (const std::exception& e) {
        return fail(error, std::string("the model could not be prepared: ") + e.what());
    }
    return true;
}

}  // namespace vesh
