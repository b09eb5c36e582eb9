#pragma once

#include <cmath>
#include <cstdint>

// A mono effect pedal: one double sample in, one out. Pedals are values
// (copied or moved wholesale), which is how an effect resets a channel.
class IPedal {
public:
    virtual ~IPedal() = default;
    virtual void prepare(double sampleRate) = 0;
    virtual double processSample(double x) = 0;
    virtual void setTempo(double /*bpm*/) {}
    virtual void setBypass(bool bypassed) = 0;
    virtual bool isBypassed() const = 0;
    virtual int numParams() const = 0;
    // value is normalised 0..1; an index the pedal does not know is ignored.
    virtual void setParam(int index, float value) = 0;

protected:
    IPedal() = default;
    IPedal(const IPedal&) = default;
    IPedal(IPedal&&) = default;
    IPedal& operator=(const IPedal&) = default;
    IPedal& operator=(IPedal&&) = default;
};

// Adds the click-free bypass: an 8 ms linear cross-fade between the dry and
// the processed signal. Once the fade-out has ended a bypassed pedal sleeps
// (the dry signal passes and nothing is computed); it comes back from a clean
// state (clearState) with the fade-in, like a reset pedal, so nothing of what
// it held before the bypass sounds again.
class PedalBase : public IPedal {
public:
    void prepare(double rate) override {
        sampleRate = rate;
        const double length = std::trunc(0.008 * rate);
        // Also keeps a NaN or absurd rate from reaching the int conversion.
        fadeLength = (length >= 1.0 && length <= 1e9) ? static_cast<std::int32_t>(length) : 1;
        onPrepare(rate);
    }

    double processSample(double x) override {
        started = true;
        if (bypassed && fadeRemaining <= 0) return x;
        const double y = processImpl(x);
        if (fadeRemaining <= 0) return bypassed ? x : y;
        const double t = 1.0 - static_cast<double>(fadeRemaining) / static_cast<double>(fadeLength);
        --fadeRemaining;
        return bypassed ? y + (x - y) * t : x + (y - x) * t;
    }

    void setBypass(bool b) override {
        if (b == bypassed) return;
        if (!b && asleep()) clearState();
        bypassed = b;
        // A pedal that has not sounded yet has nothing to fade from.
        fadeRemaining = started ? fadeLength : 0;
    }

    bool isBypassed() const override { return bypassed; }
    // Bypassed with the fade-out over: processImpl does not run.
    bool asleep() const { return bypassed && fadeRemaining <= 0 && started; }

    virtual double processImpl(double x) = 0;
    virtual void onPrepare(double /*sampleRate*/) {}
    // Empties the audio state as a fresh prepare at the current rate would,
    // keeping the parameters; runs on the audio thread, so it allocates
    // nothing. The default prepares again, which every pedal whose
    // onPrepare reuses its storage at an unchanged rate may rely on.
    virtual void clearState() { onPrepare(sampleRate); }

protected:
    double sampleRate = 44100.0;
    bool bypassed = false;
    bool started = false;
    std::int32_t fadeLength = 1;
    std::int32_t fadeRemaining = 0;
};
