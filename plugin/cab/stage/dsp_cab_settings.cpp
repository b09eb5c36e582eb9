// The stage's settings and the configuration snapshot a build starts from.
// The setters are single relaxed stores: a snapshot that catches a series of
// stores half-way differs from the next one, which then rebuilds again.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "plugin/cab/stage/dsp_cab.h"
#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Reads five floats, so the caller's array must hold at least that many.
void storeSelectors(std::array<std::atomic<float>, 5>& to, const float* from) {
    for (size_t i = 0; i < to.size(); ++i) to[i].store(from[i], kRelaxed);
}

}  // namespace

void DspCab::setCabCode(int code) { mic1_.code.store(code, kRelaxed); }

void DspCab::setMic1Selection(const float* selectors) {
    if (selectors) storeSelectors(mic1_.selectors, selectors);
}

void DspCab::setMic1Level(float level, bool invert) {
    mic1_.level.store(level, kRelaxed);
    mic1_.invert.store(invert, kRelaxed);
}

// Null selectors keep the stored ones. Values set while the microphone is off are kept, but
// configSnapshot leaves them out, so they start no build until it is switched on.
void DspCab::setMic2(bool on, int code, const float* selectors, float level, bool invert) {
    mic2On_.store(on, kRelaxed);
    mic2_.code.store(code, kRelaxed);
    if (selectors) storeSelectors(mic2_.selectors, selectors);
    mic2_.level.store(level, kRelaxed);
    mic2_.invert.store(invert, kRelaxed);
}

void DspCab::setRoom(bool on, int type, float size, float level, float predelayMs, bool invert) {
    roomOn_.store(on, kRelaxed);
    roomType_.store(type, kRelaxed);
    roomSize_.store(size, kRelaxed);
    roomLevel_.store(level, kRelaxed);
    roomPredelayMs_.store(predelayMs, kRelaxed);
    roomInvert_.store(invert, kRelaxed);
}

void DspCab::setOption(bool preferFast) { preferFast_.store(preferFast, kRelaxed); }

void DspCab::setEnabled(bool enabled) { enabled_.store(enabled, kRelaxed); }

void DspCab::setFilters(float lowCutHz, float highCutHz, float mix) {
    const double low = lowCutHz;
    const double high = highCutHz;
    // The double just below 20.02, so that 20.02 itself switches the low cut on.
    filters_.lowActive = low > 20.019999999999996;
    // Written as a negation so that NaN switches the high cut on, with the 2000 Hz fallback below.
    // 12000 is active; 19980 and above is off.
    filters_.highActive = !(high >= 19980.0);
    // Clamping keeps the logarithm's argument positive. NaN needs its own test because std::clamp
    // would pass it through.
    filters_.targetLnLow = std::log(std::isnan(low) ? 20.0 : std::clamp(low, 20.0, 500.0));
    filters_.targetLnHigh = std::log(std::isnan(high) ? 2000.0 : std::clamp(high, 2000.0, 20000.0));
    mixTarget_ = std::isnan(mix) ? 0.0f : std::clamp(mix, 0.0f, 1.0f);
}

// The serial rises even when the same path is set again, so a user source in use is loaded anew
// instead of coming from the cache. Slots outside 0 to 2 are ignored.
void DspCab::setUserIrPath(int slot, const std::string& path) {
    if (slot < 0 || slot > 2) return;
    {
        std::lock_guard<std::mutex> lock(userIrMutex_);
        userIrPaths_[static_cast<size_t>(slot)] = path;
    }
    // Release: a build that sees the new serial reads the new path.
    userIrSerials_[static_cast<size_t>(slot)].fetch_add(1, std::memory_order_release);
}

// Fills in only what the cabinet's kind uses. The rest keeps its defaults, so that moving an
// irrelevant control leaves the snapshot equal to the applied one and causes no build.
CabMicSel DspCab::micSelection(const SourceSettings& source, int userSlot) const {
    CabMicSel sel;
    sel.code = source.code.load(kRelaxed);
    const vesh::dsp::CabPackInfo* entry = catalogue_ ? catalogue_->entryFor(sel.code) : nullptr;
    if (!entry) return sel;
    if (entry->kind == vesh::dsp::kCabFilePack) {
        for (size_t i = 0; i < sel.selectors.size(); ++i) sel.selectors[i] = source.selectors[i].load(kRelaxed);
    } else if (entry->kind == vesh::dsp::kCabAlwaysAvailable) {
        sel.userIrSerial = userIrSerials_[static_cast<size_t>(userSlot)].load(std::memory_order_acquire);
    }
    return sel;
}

CabConfig DspCab::configSnapshot() const {
    CabConfig c;
    c.mic1 = micSelection(mic1_, 0);
    c.mic1Invert = mic1_.invert.load(kRelaxed);
    c.mic2On = mic2On_.load(kRelaxed);
    if (c.mic2On) {
        c.mic2 = micSelection(mic2_, 1);
        c.mic2Invert = mic2_.invert.load(kRelaxed);
    }
    c.roomOn = roomOn_.load(kRelaxed);
    if (c.roomOn) {
        c.roomType = roomType_.load(kRelaxed);
        // The value 1 must stay equal to kRoomUserIr in the build code. A user room takes its
        // serial and a generated one its size, never both.
        if (c.roomType == 1)
            c.roomIrSerial = userIrSerials_[2].load(std::memory_order_acquire);
        else
            c.roomSize = roomSize_.load(kRelaxed);
        const float predelay = roomPredelayMs_.load(kRelaxed);
        // NaN becomes 0 here because buildIrPair rounds the delay to a whole sample count.
        c.roomPredelayMs = std::isnan(predelay) ? 0.0f : std::clamp(predelay, 0.0f, 100.0f);
        c.roomInvert = roomInvert_.load(kRelaxed);
    }
    c.preferFast = preferFast_.load(kRelaxed);
    // Levels matter only relative to other parts. With a single microphone they stay at their
    // defaults, so turning the level starts no build.
    if (c.mic2On || c.roomOn) {
        c.mic1Level = mic1_.level.load(kRelaxed);
        if (c.mic2On) c.mic2Level = mic2_.level.load(kRelaxed);
        if (c.roomOn) c.roomLevel = roomLevel_.load(kRelaxed);
    }
    return c;
}

}  // namespace OlvarenVesh
