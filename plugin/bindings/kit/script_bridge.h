#pragma once

// The "VeshScriptBridge" platform type: instead of a window, the host hands
// attached() a pointer to this struct of callbacks. A test host uses it to
// show the page in another browser; the plug-in keeps no server of its own.
// Plain C, so a host in any language can fill it.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VESH_SCRIPT_BRIDGE_TYPE "VeshScriptBridge"

struct VeshScriptBridge {
    // sizeof(struct VeshScriptBridge) as the host was built; a smaller
    // struct is refused.
    uint32_t structSize;
    // Handed back to every host callback.
    void* host;

    // Filled by the host.
    // Opens the page: the folder served as the page's origin, the page's
    // path inside it and the kit script to run before the page's scripts.
    void (*openPage)(void* host, const char* resourcesRoot, const char* pagePath, const char* kitScript);
    void (*closePage)(void* host);
    // Runs a script in the page.
    void (*runScript)(void* host, const char* script);
    void (*setZoom)(void* host, double zoom);
    // Answers a file dialog described by requestJson: writes a UTF-8 path
    // into out (outSize bytes, zero-terminated) and returns 1, or returns 0
    // when no file was chosen.
    int (*answerFileDialog)(void* host, const char* requestJson, char* out, size_t outSize);
    // Takes a key event the page forwarded (JSON); returns 1 when taken.
    int (*postKey)(void* host, const char* keyJson);

    // Filled by the plug-in while the page is open, cleared when it closes:
    // the host hands every text the page posts to deliver(page, text).
    void* page;
    void (*deliver)(void* page, const char* text);
};

#ifdef __cplusplus
}
#endif
