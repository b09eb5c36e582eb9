// IR sources by cabinet code, the microphone and room mix, and the IR cache.

#include <algorithm>
#include <cmath>

#include "dsp/cab/impulse_cab_ir.h"
#include "dsp/cab/synth_cab_ir.h"
#include "dsp/ir/generated_cab.h"
#include "dsp/ir/ir_level.h"
#include "dsp/ir/ir_tools.h"
#include "dsp/ir/room_ir.h"
#include "dsp/ir/wav_data.h"
#include "plugin/cab/sources/mic_pack_cab_ir.h"
#include "plugin/cab/stage/dsp_cab.h"
#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace {

// Only this code makes sourceIr put the microphone index into the cache key. makeMicSource instead
// picks the user slot by catalogue kind, so the kCabAlwaysAvailable entry has to carry this same
// code.
constexpr int32_t kUserIrCode = 9;
constexpr int32_t kRoomUserIr = 1;
constexpr int32_t kRoomGenerated = 0;

bool hasIr(const DspCab::IrPairPtr& pair) { return pair && !pair->left.empty(); }

}  // namespace

// Copies the samples out, so the pair outlives the source. An empty right channel marks a mono
// response; a missing source or an empty left channel gives null.
DspCab::IrPairPtr DspCab::IrPair::fromCabIR(const vesh::dsp::CabIR* source) {
    if (!source) return nullptr;
    const std::vector<double>* left = source->irLeft();
    if (!left || left->empty()) return nullptr;
    auto pair = std::make_shared<IrPair>();
    pair->left = *left;
    if (const std::vector<double>* right = source->irRight()) pair->right = *right;
    return pair;
}

// Returns null for a code without a catalogue entry and for a source that fails to load. micIndex
// matters only for the user WAV kind, where it is also the slot number.
std::unique_ptr<vesh::dsp::CabIR> DspCab::makeMicSource(const CabMicSel& sel, int micIndex, bool preferFast) {
    const vesh::dsp::CabPackInfo* entry = catalogue_ ? catalogue_->entryFor(sel.code) : nullptr;
    if (!entry) return nullptr;
    switch (entry->kind) {
        case vesh::dsp::kCabFilePack: {
            auto source = vesh::dsp::makeMicPackCabIR();
            source->preferFast = preferFast;
            source->sampleRate = sampleRate_;
            source->selectors = sel.selectors;
            if (source->loadPack(entry->folder, entry->manifest, catalogue_->mics) > 0 && source->isReady())
                return source;
            return nullptr;
        }
        case vesh::dsp::kCabGenerated: {
            // Narrow text is UTF-8 here; pathFromUtf8 throws for a folder
            // text it refuses, which ends the build.
            const std::filesystem::path folder = pathFromUtf8(irFolder_) / "synth";
            auto source = vesh::dsp::makeSynthCabIR(folder.native());
            source->preferFast = preferFast;
            source->sampleRate = sampleRate_;
            source->rebuild();
            if (source->select(entry->synthIndex)) return source;
            return nullptr;
        }
        case vesh::dsp::kCabAlwaysAvailable:
            return makeUserWavSource(micIndex, preferFast);
        default:
            return nullptr;
    }
}

// Slots 0 and 1 belong to the two microphones and slot 2 to the room. An empty path or an
// unreadable file gives null.
std::unique_ptr<vesh::dsp::UserWavCabIR> DspCab::makeUserWavSource(int slot, bool preferFast) {
    if (slot < 0 || slot > 2) return nullptr;
    std::string path;
    {
        // The path is copied under the lock and the file is read after it, so setUserIrPath never
        // waits for disk work.
        std::lock_guard<std::mutex> lock(userIrMutex_);
        path = userIrPaths_[static_cast<size_t>(slot)];
    }
    if (path.empty()) return nullptr;
    vesh::dsp::WavData wav;
    std::string error;
    if (!vesh::dsp::loadWavFile(pathFromUtf8(path), wav, error)) return nullptr;
    auto source = vesh::dsp::makeUserWavCabIR();
    source->preferFast = preferFast;
    source->sampleRate = sampleRate_;
    if (!source->prepareIr(wav)) return nullptr;
    return source;
}

// Errors inside the try block end as a record without a source, which renderPair plays as the
// unprocessed input. Only a failure to set up the record itself, outside the try, reaches
// runLocked.
std::unique_ptr<DspCab::BuiltPair> DspCab::buildIrPair(const CabConfig& config) {
    auto build = std::make_unique<BuiltPair>();
    build->config = config;
    try {
        if (!config.mic2On && !config.roomOn) {
            // A single microphone plays its own source, uncached.
            build->source = makeMicSource(config.mic1, 0, config.preferFast);
            // With no mix to carry the polarity, it travels as a gain of -1, which renderPair
            // applies to the output. The level has no effect here, since a lone source would get
            // weight 1 anyway.
            build->gain = config.mic1Invert ? -1.0f : 1.0f;
            return build;
        }
        const IrPairPtr s1 = sourceIr(config.mic1, 0);
        const IrPairPtr s2 = config.mic2On ? sourceIr(config.mic2, 1) : nullptr;
        IrPairPtr room;
        // The room is built on the first microphone's response, or on the second's when the first
        // has none. The selection passed along must match the response, because it becomes part of
        // the cache key.
        if (config.roomOn) room = s1 ? roomIr(config, config.mic1, s1) : roomIr(config, config.mic2, s2);

        const std::array<const IrPair*, 3> parts = {s1.get(), s2.get(), room.get()};
        const std::array<double, 3> weights =
            mixWeights({s1 != nullptr, s2 != nullptr, room != nullptr},
                       {config.mic1Level, config.mic2Level, config.roomLevel});
        const std::array<bool, 3> invert = {config.mic1Invert, config.mic2Invert, config.roomInvert};
        // Only the room is delayed: 20 ms at 48 kHz gives 960 samples.
        const std::array<long, 3> offsets = {0, 0, std::lround(config.roomPredelayMs * 0.001 * sampleRate_)};

        bool stereo = false;
        std::array<const std::vector<double>*, 3> lefts{};
        std::array<const std::vector<double>*, 3> rights{};
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i]) continue;
            lefts[i] = &parts[i]->left;
            // A mono part feeds its left channel to both sides, so it stays centred when another
            // part makes the mix stereo.
            rights[i] = parts[i]->right.empty() ? &parts[i]->left : &parts[i]->right;
            stereo = stereo || !parts[i]->right.empty();
        }
        std::vector<double> left = mixParts(lefts, weights, invert, offsets);
        std::vector<double> right = stereo ? mixParts(rights, weights, invert, offsets) : std::vector<double>{};
        // The polarities are inside the mix, so the gain stays +1.
        if (!left.empty()) build->source = vesh::dsp::makeImpulseCabIR(std::move(left), std::move(right), config.preferFast);
    } catch (...) {
        // Discards any partial result so that the record can still be published.
        build->source.reset();
        build->gain = 1.0f;
    }
    return build;
}

// Scales the levels of the present parts to a sum of 1. Levels 1, 0.5 and 0.5 give 0.5, 0.25 and
// 0.25. Negative and NaN levels fail the comparison and count as 0; if nothing is left, the
// present parts share equally, so two silent microphones get 0.5 each.
std::array<double, 3> DspCab::mixWeights(const std::array<bool, 3>& present, const std::array<double, 3>& levels) {
    std::array<double, 3> share{};
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < share.size(); ++i) {
        if (!present[i]) continue;
        share[i] = levels[i] > 0.0 ? levels[i] : 0.0;
        sum += share[i];
        ++count;
    }
    std::array<double, 3> weights{};
    for (size_t i = 0; i < weights.size(); ++i)
        if (present[i]) weights[i] = sum > 0.0 ? share[i] / sum : 1.0 / count;
    return weights;
}

// Sums the weighted responses into a buffer that fits the latest end. A 2000-sample microphone and
// a 1500-sample room at offset 960 give 2460 samples. A part with weight 0 neither adds nor
// lengthens anything, and with no usable part the result is empty, which leaves the build without
// a source.
std::vector<double> DspCab::mixParts(const std::array<const std::vector<double>*, 3>& irs,
                                     const std::array<double, 3>& weights, const std::array<bool, 3>& invert,
                                     const std::array<long, 3>& offsets) {
    auto used = [&](size_t i) { return irs[i] && !irs[i]->empty() && weights[i] != 0.0; };
    size_t length = 0;
    for (size_t i = 0; i < irs.size(); ++i)
        if (used(i)) length = std::max(length, static_cast<size_t>(std::max(offsets[i], 0L)) + irs[i]->size());
    std::vector<double> mix(length, 0.0);
    for (size_t i = 0; i < irs.size(); ++i) {
        if (!used(i)) continue;
        const double w = invert[i] ? -weights[i] : weights[i];
        const size_t start = static_cast<size_t>(std::max(offsets[i], 0L));
        const std::vector<double>& ir = *irs[i];
        for (size_t n = 0; n < ir.size(); ++n) mix[start + n] += w * ir[n];
    }
    return mix;
}

DspCab::IrPairPtr DspCab::sourceIr(const CabMicSel& sel, int micIndex) {
    IrCacheKey key;
    key.kind = 0;
    // Two user files may have equal serials, so without the slot the second microphone could be
    // handed the first one's response.
    key.userSlot = sel.code == kUserIrCode ? micIndex : 0;
    key.selA = sel;
    return cachedIr(key, [&] {
        // The source only lends its IR; the mix gets convolvers of its own.
        const auto source = makeMicSource(sel, micIndex, false);
        return IrPair::fromCabIR(source.get());
    });
}

// Level, predelay and polarity stay out of the key because buildIrPair applies them afterwards;
// changing them reuses the cached room.
DspCab::IrPairPtr DspCab::roomIr(const CabConfig& config, const CabMicSel& baseSel, const IrPairPtr& basePair) {
    IrCacheKey key;
    key.kind = 1;
    key.roomType = config.roomType;
    key.roomSize = config.roomSize;
    key.roomIrSerial = config.roomIrSerial;
    // A user room file does not depend on the microphone, so its key leaves the selection at the
    // default.
    if (config.roomType != kRoomUserIr) key.selB = baseSel;
    return cachedIr(key, [&] { return buildRoomIr(config, basePair); });
}

// A user file is returned as loaded. The generated room is mono: it convolves the left channel of
// the base with a synthetic room response. Other types give null, which means no room part.
DspCab::IrPairPtr DspCab::buildRoomIr(const CabConfig& config, const IrPairPtr& basePair) {
    const double rate = sampleRate_;
    if (config.roomType == kRoomUserIr) {
        const auto source = makeUserWavSource(2, false);
        return IrPair::fromCabIR(source.get());
    }
    if (config.roomType != kRoomGenerated) return nullptr;

    std::vector<double> base = hasIr(basePair) ? basePair->left : vesh::dsp::generatedCabIr(rate);
    // A convolution result grows with both inputs, so the base is shortened first. The sample
    // counts follow the rate: at 48 kHz this one is 240 and the later one 960.
    vesh::dsp::trimIrTail(base, 3e-4, static_cast<size_t>(std::floor(rate * 0.005)));
    const std::vector<double> room = vesh::dsp::synthesizeRoomIr(rate, config.roomSize);
    std::vector<double> r = vesh::dsp::convolveIr(base, room);
    vesh::dsp::trimIrTail(r, 1e-4, static_cast<size_t>(std::floor(rate * 0.02)));
    if (!vesh::dsp::normalizeIr(r, vesh::dsp::irTargetNorm(rate))) return nullptr;
    auto pair = std::make_shared<IrPair>();
    pair->left = std::move(r);
    return pair;
}

// Returns the stored pair for an equal key, otherwise builds and stores one. A null result is
// stored too, so a failed load is not repeated until its key changes or the entry drops out. If
// the builder throws, nothing is stored. There is no lock here: builds run one at a time under
// configMutex_.
DspCab::IrPairPtr DspCab::cachedIr(const IrCacheKey& key, const std::function<IrPairPtr()>& builder) {
    for (const CacheEntry& entry : irCache_)
        if (entry.key == key) return entry.pair;
    IrPairPtr pair = builder();
    irCache_.push_back({key, pair});
    // Drops the oldest insertion, not the least recently used entry, as a hit does not move it. A
    // pair that the current build still holds survives through its shared pointer.
    if (irCache_.size() > kIrCacheEntries) irCache_.erase(irCache_.begin());
    return pair;
}

}  // namespace OlvarenVesh
