/*
 * Ties a controller to its browser window by using the controller's address as a plain number, so
 * closing needs only the pointer's value and never dereferences it.
 */
#include "plugin/tone3000/tone3000_browser.h"

#include <cstdint>

#include "plugin/tone3000/browser_window.h"

namespace OlvarenVesh::tone3000 {

std::uint64_t ownerKey(const OlvarenVeshController* controller) { return reinterpret_cast<std::uintptr_t>(controller); }

void closeBrowser(const OlvarenVeshController* owner, BrowserWindows& windows) {
    windows.closeWindowOf(ownerKey(owner));
}

void closeBrowser(const OlvarenVeshController* owner) { closeBrowser(owner, BrowserWindows::instance()); }

}  // namespace OlvarenVesh::tone3000
