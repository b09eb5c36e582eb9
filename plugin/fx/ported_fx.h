#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dsp/pedals/effect.h"
#include "plugin/chain/background_task.h"
#include "plugin/fx/fx_effect.h"
#include "plugin/fx/fx_types.h"

namespace OlvarenVesh {

// The FX slot: one pedal effect of one type, its six generic knobs mapped
// onto the pedal's parameters, and a reset handed to the background worker
// through `busy` (0 idle, 1 requested by the audio thread, 2 running on the
// worker). The audio thread touches the effect only while busy is 0 and the
// worker only while it is 2, so the effect needs no lock of its own; the
// mutex only serialises prepare and reset (main thread) with the worker.
// Made by makeFxSlot; declared here so that tests can look at the effect.
class PortedFx final : public IFxEffect, public IBackgroundTask {
public:
    // Registers with the background worker (last step) when the type has an
    // effect.
    explicit PortedFx(int type);
    ~PortedFx() override;
    PortedFx(const PortedFx&) = delete;
    PortedFx& operator=(const PortedFx&) = delete;

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void requestReset() override;
    bool isIdle() const override;
    void setTempo(double bpm) override;
    void setKnob(int knob, float value) override;
    void process(float* left, float* right, int n) override;
    int latencySamples() const override;
    void run() override;

    // Maps knob k (0..5) of this type onto the effect; the EQ's level knob
    // only sets the output gain target.
    void applyKnob(int knob, float value);

    int type() const { return type_; }
    const vesh::dsp::Effect* effect() const { return effect_.get(); }
    float levelTarget() const { return levelTarget_; }

private:
    void applyAllKnobs();
    void applyFixedParams();

    std::int32_t type_;
    std::unique_ptr<vesh::dsp::Effect> effect_;
    std::mutex lock_;
    std::atomic<std::int32_t> busy_{0};
    float knobs_[kFxKnobs] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    double tempoBpm_ = 120.0;
    // Audio-thread side only (prepare and reset are serialised with process
    // by the processor), so plain fields.
    bool pending_ = false;
    float levelCurrent_ = 1.0f;
    float levelTarget_ = 1.0f;
};

}  // namespace OlvarenVesh
