#pragma once

#include <memory>
#include <string>

#include "platform/web_engine.h"

// WebKitGTK's own types, named without its headers.
struct _WebKitWebContext;
struct _WebKitSettings;

namespace vesh::platform {

// What an embedder adds to the engine's own setup, called after it: the
// product adds nothing, so every TLS error fails a load.
class WebKitEngineSetup {
public:
    virtual ~WebKitEngineSetup() = default;
    // Once per new profile context; false with a message fails the engine.
    virtual bool setUpContext(_WebKitWebContext* context, std::string& error) = 0;
    // Each view's settings, before the view is made.
    virtual void setUpSettings(_WebKitSettings* settings) = 0;
};

// The TONE3000 window's engine as a WebKitGTK 4.1 web view inside the
// frame's engine area (a GtkContainer), on the GTK UI thread. All engines
// on one profile share one web context, whose cookies, storage and caches
// lie in <profile>/EBWebView. Contexts stay for the process's life; a
// profile folder deleted and made again gets a new one, so it starts empty.
// The profile's lock file is the window's to hold (one flock per process).
// `setup`: additions to that setup; null: none.
std::unique_ptr<WebEngineFactory> makeWebKitEngineFactory(std::unique_ptr<WebKitEngineSetup> setup = nullptr);

}  // namespace vesh::platform
