#pragma once

// The cabinet stage's build side: settings, the configuration snapshot, IR
// sources by cabinet code, the microphone and room mix, and the IR cache.
// Builds run under the configuration mutex; the settings are single atomic
// fields that the audio thread stores without a lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/cab/cab_ir.h"
#include "dsp/cab/user_wav_cab_ir.h"
#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/cab/stage/cab_config.h"

namespace OlvarenVesh {

class DspCab {
public:
    // A finished microphone or room IR at the stage's rate; immutable, shared
    // between builds through the cache.
    struct IrPair {
        std::vector<double> left;   // never empty
        std::vector<double> right;  // empty for mono

        // Copies of a source's IRs; null without a source or a left IR.
        static std::shared_ptr<const IrPair> fromCabIR(const vesh::dsp::CabIR* source);
    };
    using IrPairPtr = std::shared_ptr<const IrPair>;

    // One build, owned by one pointer at a time.
    struct BuiltPair {
        std::unique_ptr<vesh::dsp::CabIR> source;  // null: the build has no IR
        float gain = 1.0f;                         // +1 or -1, applied on output
        CabConfig config;
        bool primed = false;
        uint64_t primedPosition = 0;
    };

    struct IrCacheKey {
        int32_t kind = 0;      // 0 microphone source, 1 room
        int32_t userSlot = 0;  // the microphone index for code 9
        CabMicSel selA;        // a microphone source's selection
        int32_t roomType = 0;
        float roomSize = 0;
        uint64_t roomIrSerial = 0;
        CabMicSel selB;        // the room's base microphone (room types other than 1)

        bool operator==(const IrCacheKey&) const = default;
    };

    static constexpr size_t kIrCacheEntries = 8;

    // irFolder is UTF-8 text.
    explicit DspCab(std::string irFolder);
    DspCab(const DspCab&) = delete;
    DspCab& operator=(const DspCab&) = delete;

    // Settings; plain stores, callable from the audio thread.
    void setCabCode(int code);
    void setMic1Selection(const float* selectors);
    void setMic1Level(float level, bool invert);
    void setMic2(bool on, int code, const float* selectors, float level, bool invert);
    void setRoom(bool on, int type, float size, float level, float predelayMs, bool invert);
    void setOption(bool preferFast);
    // Main thread. Every call, even with the same path, moves the slot's
    // serial, so the next build loads the file anew. Slots outside 0..2 are
    // ignored.
    void setUserIrPath(int slot, const std::string& path);

    // The build members; callers hold the configuration mutex.
    CabConfig configSnapshot() const;
    // Never null. Any error inside ends the build without a source, gain +1.
    std::unique_ptr<BuiltPair> buildIrPair(const CabConfig& config);
    std::unique_ptr<vesh::dsp::CabIR> makeMicSource(const CabMicSel& sel, int micIndex, bool preferFast);
    std::unique_ptr<vesh::dsp::UserWavCabIR> makeUserWavSource(int slot, bool preferFast);
    IrPairPtr buildRoomIr(const CabConfig& config, const IrPairPtr& basePair);
    IrPairPtr sourceIr(const CabMicSel& sel, int micIndex);
    IrPairPtr roomIr(const CabConfig& config, const CabMicSel& baseSel, const IrPairPtr& basePair);
    // A miss calls the builder and appends; the oldest of nine entries goes.
    // A builder that throws leaves the cache as it was.
    IrPairPtr cachedIr(const IrCacheKey& key, const std::function<IrPairPtr()>& builder);
    size_t cachedIrCount() const { return irCache_.size(); }

    // Relative shares of the present parts; equal shares when all are 0.
    static std::array<double, 3> mixWeights(const std::array<bool, 3>& present, const std::array<double, 3>& levels);
    // Sum of the weighted (and possibly negated) parts, each starting at its
    // offset; empty when no part has an IR and a weight.
    static std::vector<double> mixParts(const std::array<const std::vector<double>*, 3>& irs,
                                        const std::array<double, 3>& weights, const std::array<bool, 3>& invert,
                                        const std::array<long, 3>& offsets);

    double sampleRate() const { return sampleRate_; }

private:
    struct SourceSettings {
        std::atomic<int32_t> code{3};
        std::array<std::atomic<float>, 5> selectors{};
        std::atomic<float> level{1.0f};
        std::atomic<bool> invert{false};
    };
    struct CacheEntry {
        IrCacheKey key;
        IrPairPtr pair;
    };

    CabMicSel micSelection(const SourceSettings& source, int userSlot) const;

    const std::string irFolder_;
    const vesh::dsp::CabCatalogue* catalogue_ = nullptr;  // null when the folder text is refused
    double sampleRate_ = 48000.0;

    SourceSettings mic1_;
    SourceSettings mic2_;
    std::atomic<bool> mic2On_{false};
    std::atomic<bool> roomOn_{false};
    std::atomic<bool> roomInvert_{false};
    std::atomic<int32_t> roomType_{0};
    std::atomic<float> roomSize_{0.35f};
    std::atomic<float> roomLevel_{0.3f};
    std::atomic<float> roomPredelayMs_{8.0f};
    std::atomic<bool> preferFast_{false};

    std::array<std::atomic<uint64_t>, 3> userIrSerials_{};
    std::mutex userIrMutex_;  // after the configuration mutex
    std::array<std::string, 3> userIrPaths_;

    std::vector<CacheEntry> irCache_;
};

}  // namespace OlvarenVesh
