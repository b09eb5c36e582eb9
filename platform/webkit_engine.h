#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/web_engine.h"

namespace vesh::platform {

// Settings a test gives the engine; the product passes none.
struct WebKitEngineTestOptions {
    // A server certificate (PEM) accepted on these hosts although no
    // authority vouches for it, so a local HTTPS site can stand in for the
    // real one. Every other TLS error still fails the load.
    std::string trustedCertificatePem;
    std::vector<std::string> trustedHosts;
    // Fake microphone and camera, so a page's request for them reaches the
    // permission rule on a machine without devices.
    bool mockCaptureDevices = false;
};

// The TONE3000 window's engine as a WebKitGTK 4.1 web view inside the
// frame's engine area (a GtkContainer), on the GTK UI thread. All engines
// on one profile share one web context, whose cookies, storage and caches
// lie in <profile>/EBWebView. Contexts stay for the process's life; a
// profile folder deleted and made again gets a new one, so it starts empty.
// The profile's lock file is the window's to hold (one flock per process).
std::unique_ptr<WebEngineFactory> makeWebKitEngineFactory(WebKitEngineTestOptions testOptions = {});

}  // namespace vesh::platform
