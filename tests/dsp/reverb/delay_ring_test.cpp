/*
 * Tests the delay building blocks from the bottom up: ring sizing, plain reads, an allpass built
 * on a ring, and the half-band pair that runs a network at a lower rate. Each is driven one sample
 * at a time and compared with a closed-form response.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/reverb/delay_ring.h"
#include "dsp/reverb/half_band.h"

namespace {

TEST(DelayRing, SizesArePowersOfTwoWithTheMargin) {
    struct Case {
        long n;
        int margin;
        int size;
    };
    // The size is the smallest power of two that holds n + margin: 1015 + 9 = 1024 still fits,
    // while 1016 + 9 = 1025 needs 2048.
    const Case cases[] = {{864, 9, 1024}, {1015, 9, 1024}, {1016, 9, 2048}, {0, 3, 4}, {125, 3, 128}, {126, 3, 256}};
    for (const auto& c : cases) EXPECT_EQ(vesh::dsp::ringSizeFor(c.n, c.margin), c.size) << c.n;
}

TEST(DelayRing, ReadsTheValueWrittenDSamplesAgo) {
    vesh::dsp::DelayRing r;
    r.allocate(16);
    for (int n = 0; n < 40; ++n) {
        // Reads come before the push of sample n, so the newest stored value is n - 1 and read(5)
        // must give n - 5. The guard skips reads from before the first push.
        if (n >= 5) {
            EXPECT_EQ(r.read(5), static_cast<float>(n - 5));
        }
        if (n >= 15) {
            EXPECT_EQ(r.read(15), static_cast<float>(n - 15));
        }
        r.push(n);
    }
}

TEST(AllpassRing, ImpulseResponseIsTheSchroederAllpass) {
    vesh::dsp::AllpassRing ap;
    ap.delay.allocate(8);
    ap.length = 3;
    ap.gain = 0.6;
    // h[0] = -g, h[L k] = (1 - g^2) g^(k-1), zero elsewhere.
    double energy = 0.0;
    for (int n = 0; n < 200; ++n) {
        const double y = ap.process(n == 0 ? 1.0 : 0.0);
        double expected = 0.0;
        if (n == 0) {
            expected = -0.6;
        } else if (n % 3 == 0) {
            expected = (1 - 0.36) * std::pow(0.6, n / 3 - 1);
        }
        EXPECT_NEAR(y, expected, 1e-6) << n;
        energy += y * y;
    }
    // An allpass keeps energy: 0.36 from the first sample plus 0.64 from the echoes makes 1.
    EXPECT_NEAR(energy, 1.0, 1e-5);
}

TEST(HalfBand, CoefficientsGiveUnitGainAtDcAndNearHalfBand) {
    vesh::dsp::HalfBandResampler hb;
    hb.design();
    double sum = 0.0;
    for (double c : hb.halfBand) sum += 2.0 * c;
    // The mirrored side taps add up to one half; the centre tap of a half-band filter supplies the
    // other half.
    EXPECT_NEAR(sum, 0.5, 1e-15);
    EXPECT_GT(hb.halfBand[7], 0.0);  // distance 1: the main lobe
    EXPECT_LT(hb.halfBand[6], 0.0);

    // DC through decimator, an identity network and the interpolator.
    hb.clear();
    double last = 0.0, held = 0.0;
    for (int n = 0; n < 200; ++n) {
        double v;
        // When push reports a low-rate sample in v, pull must be called with the processed value;
        // on the other calls the output is heldOutput.
        if (hb.push(1.0, v)) {
            last = hb.pull(v);
        } else {
            held = hb.heldOutput;
        }
    }
    EXPECT_NEAR(last, 1.0, 1e-12);
    EXPECT_NEAR(held, 1.0, 1e-12);

    // A low tone passes the pair delayed by 30 host samples.
    hb.clear();
    std::vector<double> out;
    const double w = 2.0 * 3.14159265358979323846 * 1000.0 / 48000.0;
    for (int n = 0; n < 2000; ++n) {
        double v;
        out.push_back(hb.push(std::sin(w * n), v) ? hb.pull(v) : hb.heldOutput);
    }
    for (int n = 500; n < 2000; ++n) EXPECT_NEAR(out[n], std::sin(w * (n - 30)), 2e-3) << n;
}

}  // namespace
