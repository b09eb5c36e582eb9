#pragma once

#include <cstdint>

namespace OlvarenVesh {
class OlvarenVeshController;
}

namespace OlvarenVesh::tone3000 {

class BrowserWindows;

// The key of the controller's TONE3000 window: its address.
std::uint64_t ownerKey(const OlvarenVeshController* controller);

// Closes the TONE3000 window this controller opened among `windows` (without:
// the process's); nothing when it has none. The controller's address is the
// window's owner key.
void closeBrowser(const OlvarenVeshController* owner, BrowserWindows& windows);
void closeBrowser(const OlvarenVeshController* owner);

}  // namespace OlvarenVesh::tone3000
