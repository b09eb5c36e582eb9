#pragma once

#include <cstdint>
#include <vector>

#include "dsp/pedals/delay_notes.h"
#include "dsp/pedals/equal_power_mix.h"
#include "dsp/pedals/pedal.h"

// Mono digital delay of up to 3 s: feedback through a 20 Hz DC blocker, a
// sine-modulated read position, optional tempo sync, a crossfade between two
// taps when the delay time changes, and an equal-power mix. Parameters:
// 0 "sync", 1 "note", 2 "time", 3 "feedback", 4 "mix", 5 "mod_rate",
// 6 "mod_depth". Copyable; the line is sized in prepare.
class DelayPedal final : public PedalBase {
public:
    void setTempo(double bpm) override;
    int numParams() const override { return 7; }
    void setParam(int index, float value) override;
    double processImpl(double x) override;
    void onPrepare(double rate) override;

    void updateDelayTime() noexcept;
    double processWet(double x) noexcept;
    double readTap(double delay, double offset) const noexcept;
    void clearLine() noexcept;

    bool sync() const { return sync_; }
    int note() const { return note_; }
    double timeMs() const { return timeMs_; }
    double feedback() const { return feedback_; }
    double mix() const { return mix_; }
    double modRateHz() const { return modRateHz_; }
    double modDepthMs() const { return modDepthMs_; }
    double tempoBpm() const { return tempoBpm_; }
    std::size_t ringSize() const { return line_.size(); }
    double maxDelay() const { return maxDelay_; }
    double targetDelay() const { return targetDelay_; }
    double currentDelay() const { return currentDelay_; }
    int crossfadeLength() const { return crossfadeLen_; }

private:
    bool sync_ = false;
    std::int32_t note_ = 4;
    double timeMs_ = 492.0;
    double feedback_ = 0.308;
    double mix_ = 0.3;
    double modRateHz_ = 0.9425;
    double modDepthMs_ = 0.0;
    double tempoBpm_ = 120.0;
    double sampleRate_ = 48000.0;
    std::vector<float> line_;
    std::uint32_t mask_ = 0;
    std::uint32_t writeIndex_ = 0;
    double maxDelay_ = 144000.0;
    double targetDelay_ = 23616.0;
    double currentDelay_ = 23616.0;
    double nextDelay_ = 23616.0;
    bool crossfading_ = false;
    std::int32_t crossfadePos_ = 0;
    std::int32_t crossfadeLen_ = 2400;
    double lfoPhase_ = 0.0;
    double lfoIncrement_ = 0.0;
    double dcCoeff_ = 0.997;
    double dcPrevIn_ = 0.0;
    double dcPrevOut_ = 0.0;
    double feedbackSmoothed_ = 0.308;
    double depthSmoothed_ = 0.0;
    double smoothCoeff_ = 0.001;
    vesh::dsp::EqualPowerMix mixer_{};
    bool primed_ = false;
};
