#pragma once

namespace OlvarenVesh {
class OlvarenVeshController;
}

namespace OlvarenVesh::tone3000 {

// Closes the TONE3000 window this controller opened; nothing when it has
// none. No window can be opened yet, so there is never one to close.
void closeBrowser(const OlvarenVeshController* owner);

}  // namespace OlvarenVesh::tone3000
