#pragma once

namespace vesh {

// Smallest block an owner configures its bridge with for inner rate R at host
// rate H; always above the bridge's pre-population count. Rates >= 1 Hz.
int bridgeBlockSize(double innerRate, double hostRate);

// Delay in host samples of a RateBridge of innerRate at hostRate, measured
// by the phase lag of a 100 Hz tone through an identity inner DSP. Uncached.
// Throws what the bridge throws (std::runtime_error for rates it cannot
// bridge or blockSize < 1).
int measureBridgeDelay(double innerRate, double hostRate, int blockSize);

// measureBridgeDelay, once per (innerRate, hostRate) in the life of the
// process; the first caller's block size stands for all later ones. Errors
// propagate and leave nothing cached, so a later call measures again.
int measuredResamplerDelay(double innerRate, double hostRate, int blockSize);

// Latency in host samples that a capture whose model runs at modelRate adds
// at hostRate: 0 where it runs without a bridge (host rate outside
// 8000..768000 Hz or not finite, an arbitrary-rate model, a model rate below
// 1 Hz or not finite, rates within 0.5 Hz), else the measured bridge delay.
// Never throws: a failed measurement gives 0.
int captureLatency(double modelRate, double hostRate, bool arbitraryRate);

}  // namespace vesh
