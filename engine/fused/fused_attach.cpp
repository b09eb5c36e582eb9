/*
 * Builds a fused network from a configuration and a weight list and gives it to a model, which
 * keeps its generic graph when any step refuses. attachFusedKernel goes through the overload that
 * asks the processor, which passes on to the one that is told the answer. The network is fully
 * prepared before the model takes it over.
 */
#include "engine/fused/fused_attach.h"

#include <cstdlib>
#include <exception>

#include "sdk/nam/dense_kernel.h"
#include "engine/fused/fused_a2_film.h"
#include "engine/fused/fused_eligibility.h"

namespace vesh {

namespace {

void say(std::string* why, const char* text) {
    if (why) *why = text;
}

}  // namespace

std::unique_ptr<FusedNet> makeFusedNet(const nlohmann::json& config, const std::vector<float>& weights,
                                       std::string* why, bool cpuOk) {
    int knobCount = 0;
    bool film = false;
    const int channels = checkFusable(config, &knobCount, &film, why);
    if (channels == 0) return nullptr;
    if (!cpuOk) {
        say(why, "CPU without AVX2 + FMA");
        return nullptr;
    }
    // The constructor throws on a weight list of the wrong length, and its tables can fail to
    // allocate; both end as null with the exception's text. Channels can only be 3 or 8 here.
    try {
        if (channels == 3) return std::make_unique<FusedA2Film<3>>(knobCount, film, weights);
        return std::make_unique<FusedA2Film<8>>(knobCount, film, weights);
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return nullptr;
    }
}

std::unique_ptr<FusedNet> makeFusedNet(const nlohmann::json& config, const std::vector<float>& weights,
                                       std::string* why) {
    return makeFusedNet(config, weights, why, nam::kernel::cpuHasAvx2Fma());
}

bool attachFusedKernel(ParametricWaveNet& model, const nlohmann::json& config, const std::vector<float>& weights,
                       std::string* why, bool prewarm) {
    if (model.fusedKernel()) return true;
    // Read at every attach so that a test or a user can turn it on late;
    // only its presence counts.
    if (std::getenv("VESH_DISABLE_FUSED")) {
        say(why, "disabled by VESH_DISABLE_FUSED");
        return false;
    }
    std::unique_ptr<FusedNet> net = makeFusedNet(config, weights, why);
    if (!net) return false;
    // setKnobs takes a bare pointer without a length, so the counts must agree before it is
    // called.
    if (net->knobCount() != model.knobCount()) {
        say(why, "knob count differs from the generic graph");
        return false;
    }
    try {
        net->setMaxBlock(model.maxBlock());
        net->setKnobs(model.knobValues());
        // Prewarming comes last because settled values belong to one block size and one set of
        // knobs.
        if (prewarm) net->prewarm();
    } catch (const std::exception& e) {
        // Sizing allocates; a model that cannot afford its fused network
        // plays its generic graph.
        if (why) *why = e.what();
        return false;
    }
    // Ownership moves only here, so an earlier return attaches nothing.
    model.adoptFusedKernel(std::move(net));
    return true;
}

}  // namespace vesh
