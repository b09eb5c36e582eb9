#pragma once

namespace vesh {

// What an owner asks for: a network at innerRate inside a host stream.
struct BridgeRequest {
    double innerRate = 48000.0;
    // Not finite or not positive stands for 48000.
    double hostRate = 48000.0;
    int maxBlock = 512;
    // The network runs at whatever rate the host has, so nothing is bridged.
    bool innerFollowsHost = false;
    // Host rates below this get the anti-alias filter on the inner side.
    double filterBelow = 0.0;
};

// How that network runs: host samples per pass, whether a rate bridge sits
// between host and network and the block it is configured for, the most inner
// samples one pass hands the network, and the anti-alias filter.
struct BridgePlan {
    double hostRate = 48000.0;
    double innerRate = 48000.0;
    // Host rate outside 8000..768000 Hz: the input only passes through.
    bool passThrough = false;
    bool bridged = false;
    int chunk = 512;
    int bridgeBlock = 512;
    // 32..512 inner samples.
    int innerBlock = 512;
    bool filterOn = false;
    double filterCutoff = 0.0;
};

BridgePlan planBridge(const BridgeRequest& request);

}  // namespace vesh
