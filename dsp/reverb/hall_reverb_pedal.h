#pragma once

#include <cstdint>

#include "dsp/pedals/pedal.h"
#include "dsp/reverb/delay_ring.h"
#include "dsp/reverb/hall_tank.h"
#include "dsp/reverb/octave_shifter.h"
#include "dsp/reverb/reverb_biquad.h"
#include "dsp/reverb/reverb_frame.h"

// Studio reverb with four room types and a shimmer mode that feeds an
// octave-up copy of the tail back into the Hall network. Parameters: 0 mix,
// 1 decay, 2 tone (low-pass 5.5 .. 14 kHz, damping 0.4 .. 0.9), 3 mode
// ("Plate", "Room", "Hall", "Chamber", "Shimmer"). Mode changes fade out over
// 10 ms, rebuild, and fade back in.
class HallReverbPedal : public PedalBase {
public:
    enum Mode : std::int32_t { kPlate = 0, kRoom = 1, kHall = 2, kChamber = 3, kShimmer = 4 };
    static constexpr std::int32_t kModeType[5] = {0, 1, 2, 3, 2};
    static constexpr double kModeGain[5] = {1.14, 1.13, 1.28, 1.25, 1.08};
    static constexpr double kSilenceFactor = 0.0099375;  // 0.318 s in control periods

    int numParams() const override { return 4; }
    void setParam(int index, float value) override;
    double processImpl(double x) override { return vesh::dsp::reverbProcess(*this, frame_, x); }
    void onPrepare(double fs) override;

    // One reverb sample (the wet signal) and the reset of all audio state;
    // public for the frame.
    double reverbSample(double x);
    void reverbReset();
    // Coming back from a bypass: the tail is gone, as after the silence sleep.
    void clearState() override { reverbReset(); }

    const vesh::dsp::HallTank& tank() const { return tank_; }
    const vesh::dsp::ReverbFrame& frame() const { return frame_; }
    const vesh::dsp::OctaveShifter& shifter() const { return shifter_; }
    std::int32_t selectedMode() const { return selectedMode_; }
    std::int32_t activeMode() const { return activeMode_; }
    double shimmerGain() const { return shimmerGain_; }
    double fadeGain() const { return fadeGain_; }
    double inputGain() const { return inputGain_; }
    std::int32_t fadeDir() const { return fadeDir_; }
    double wetTarget() const { return frame_.mixer.wetTarget; }

private:
    void reverbControlTick();
    void reverbUpdateWetGain();
    void reverbUpdateParams();
    void modeFadeStep();
    double dampingOfTone() const;
    const double (&decayTable(std::int32_t mode) const)[5] {
        return vesh::dsp::HallTank::kTypeTable[kModeType[mode]].decayTable;
    }

    vesh::dsp::ReverbFrame frame_;
    std::int32_t selectedMode_ = kHall;
    std::int32_t activeMode_ = kHall;
    vesh::dsp::HallTank tank_;
    vesh::dsp::OctaveShifter shifter_;
    vesh::dsp::ReverbBiquad shimmerHighPass_, shimmerLowPass_;
    vesh::dsp::AllpassRing shimmerDiffusers_[3];
    double shimmerState_ = 0.0;
    double shimmerGain_ = 0.0;
    vesh::dsp::RampedBiquad toneLowPass_;
    double logCutoff_ = 9.1049798563183568, logCutoffTarget_ = 9.1049798563183568;  // ln 9000
    double fadeGain_ = 1.0;
    double inputGain_ = 1.0;
    double fadeStep_ = 0.002;
    std::int32_t fadeDir_ = 0;
};
