#pragma once

#include "dsp/pedals/pedal.h"
#include "dsp/reverb/reverb_biquad.h"
#include "dsp/reverb/reverb_frame.h"
#include "dsp/reverb/spring_tank.h"

// Spring reverb: an eight-line network with dispersive allpass chains, a
// 3 kHz tone shelf and a band-limited, spring-like voicing. Parameters:
// 0 mix, 1 decay (0.35 .. 2.4 s), 2 tone (-3 .. +6 dB, damping 0.45 .. 1).
class ReverbPedal : public PedalBase {
public:
    static constexpr double kDecayTable[5] = {0.35, 0.43, 0.85, 1.25, 2.4};
    static constexpr double kSilenceFactor = 0.0068125;  // 0.218 s in control periods

    int numParams() const override { return 3; }
    void setParam(int index, float value) override;
    double processImpl(double x) override { return vesh::dsp::reverbProcess(*this, frame_, x); }
    void onPrepare(double fs) override;

    // One reverb sample (the wet signal) and the reset of all audio state;
    // public for the frame.
    double reverbSample(double x);
    void reverbReset();
    // Coming back from a bypass: the tail is gone, as after the silence sleep.
    void clearState() override { reverbReset(); }

    const vesh::dsp::SpringTank& tank() const { return tank_; }
    const vesh::dsp::ReverbFrame& frame() const { return frame_; }
    double toneGainDb() const { return toneGainDb_; }
    double toneGainTargetDb() const { return toneGainTargetDb_; }
    const vesh::dsp::RampedBiquad& toneShelf() const { return toneShelf_; }

private:
    void reverbControlTick();
    void reverbUpdateWetGain();
    void reverbUpdateParams();
    vesh::dsp::BiquadCoeffs toneShelfCoeffs() const;

    vesh::dsp::ReverbFrame frame_;
    vesh::dsp::SpringTank tank_;
    vesh::dsp::RampedBiquad toneShelf_;
    double toneGainDb_ = 0.0;
    double toneGainTargetDb_ = 0.0;
};
