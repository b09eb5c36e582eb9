/*
 * Loads the captures that a selection names, mixes them into one impulse response and runs it
 * through a convolver. Loading a pack fills the index and then reloads; a reload resolves the
 * selectors, blends the files at the current rate and replaces the convolver. A new rate repeats
 * only the reload, so the selectors and rate must be set before it runs.
 */
#include "plugin/cab/sources/mic_pack_cab_ir.h"

#include <algorithm>
#include <cmath>

#include "dsp/conv/make_convolver.h"
#include "dsp/ir/ir_length.h"
#include "dsp/ir/ir_level.h"
#include "dsp/ir/wav_ir_reader.h"

namespace vesh::dsp {

void MicPackCabIR::prepare(double rate) {
    sampleRate = rate;
    // Without indexed files there is nothing to read again for the new rate.
    if (fileCount_ > 0) reload();
}

void MicPackCabIR::buildConvolvers() { convolver_ = makeConvolver(ir_, preferFast); }

int32_t MicPackCabIR::loadPack(const std::filesystem::path& folder, const CabPackManifest& manifest,
                               const std::vector<CabMicInfo>& rootMics) {
    fileCount_ = indexCabPack(index_, folder, manifest, rootMics);
    reload();
    return fileCount_;
}

void MicPackCabIR::reload() {
    selection_ = index_.resolve(selectors);
    ir_ = selectCabSource(index_, selection_, sampleRate, &error_);
    // Frees the old convolver before the new one is made, so the two do not exist at once.
    convolver_.reset();
    buildConvolvers();
}

std::unique_ptr<MicPackCabIR> makeMicPackCabIR() { return std::make_unique<MicPackCabIR>(); }

std::vector<double> selectCabSource(const CabPackIndex& index, const CabSelection& selection, double rate,
                                    std::string* message) {
    auto fail = [message](std::string text) {
        if (message) *message = std::move(text);
        return std::vector<double>{};
    };
    const std::vector<CabBlendFile> files = index.blendFor(selection);
    if (files.empty()) return fail("no capture for this selection");

    std::vector<std::vector<double>> irs;
    irs.reserve(files.size());
    for (const CabBlendFile& file : files) {
        IrFileResult read = readWavFile(file.path, rate);
        // A length problem is stored as a read error so that the single test below handles it; one
        // bad file fails the whole blend.
        if (read.ok && !read.samples.empty()) read.error = cabIrLengthProblem(read.samples.size(), rate);
        if (!read.ok || read.samples.empty() || !read.error.empty())
            return fail("failed to load: " + file.path + (read.error.empty() ? "" : " (" + read.error + ")"));
        irs.push_back(std::move(read.samples));
    }
    if (message) message->clear();
    // A lone file is returned as read: neither its weight nor the scaling below applies.
    if (irs.size() == 1) return std::move(irs.front());

    // No time alignment: every file starts at its own first sample.
    size_t length = 0;
    for (const auto& ir : irs) length = std::max(length, ir.size());
    std::vector<double> sum(length, 0.0);
    for (size_t f = 0; f < irs.size(); ++f)
        for (size_t i = 0; i < irs[f].size(); ++i) sum[i] += files[f].weight * irs[f][i];

    double energy = 0.0;
    for (double v : sum) energy += v * v;
    // Captures that cancel out leave almost no energy, and scaling them would divide by nearly
    // zero. Otherwise only the ratio of the weights matters: 1 and 1 give the same result as 0.5
    // and 0.5.
    if (energy > 1e-18) {
        const double scale = irTargetNorm(rate) / std::sqrt(energy);
        for (double& v : sum) v *= scale;
    }
    return sum;
}

}  // namespace vesh::dsp
