#include "plugin/tone3000/tone3000_browser.h"

#include <cstdint>

#include "plugin/tone3000/browser_window.h"

namespace OlvarenVesh::tone3000 {

void closeBrowser(const OlvarenVeshController* owner) { closeWindowOf(reinterpret_cast<std::uintptr_t>(owner)); }

}  // namespace OlvarenVesh::tone3000
