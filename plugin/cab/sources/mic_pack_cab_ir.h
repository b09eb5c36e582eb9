#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/cab/cab_ir.h"
#include "plugin/cab/packs/cab_pack_index.h"

namespace vesh::dsp {

// The WAV files of one microphone IR pack that five selector values choose,
// blended by their weights. Keeps its own index of the pack folder, so a new
// rate reloads the same files without indexing again.
class MicPackCabIR final : public CabIR {
public:
    const char* kind() const override { return "mic_pack"; }
    void prepare(double rate) override;
    void buildConvolvers() override;
    bool isReady() const override { return convolver_ != nullptr; }
    void processMono(float* io, int n) override { runConvolver(convolver_.get(), io, n); }
    const std::string& info() const override { return error_; }
    const std::vector<double>* irLeft() const override { return convolver_ ? &ir_ : nullptr; }

    // Indexes the pack folder, reloads and returns the file count.
    int32_t loadPack(const std::filesystem::path& folder, const CabPackManifest& manifest,
                     const std::vector<CabMicInfo>& rootMics);
    // Resolves the selectors, loads and blends the files, makes the convolver.
    void reload();

    int32_t fileCount() const { return fileCount_; }
    const CabSelection& selection() const { return selection_; }

    double sampleRate = 48000.0;      // set by the maker before loadPack
    CabSelectorValues selectors{};   // position, mic, offset, distance, preamp

private:
    int32_t fileCount_ = 0;
    CabPackIndex index_;
    CabSelection selection_;
    std::vector<double> ir_;
    std::unique_ptr<CabConvolver> convolver_;
    std::string error_;
};

std::unique_ptr<MicPackCabIR> makeMicPackCabIR();

// The blended IR of a selection at a rate, at the IR level; empty on failure,
// with the reason in *message (emptied on success).
std::vector<double> selectCabSource(const CabPackIndex& index, const CabSelection& selection, double rate,
                                    std::string* message);

}  // namespace vesh::dsp
