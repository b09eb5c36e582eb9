#pragma once

namespace OlvarenVesh {
class OlvarenVeshController;
}

namespace OlvarenVesh::tone3000 {

// Closes the TONE3000 window this controller opened; nothing when it has
// none. The controller's address is the window's owner key.
void closeBrowser(const OlvarenVeshController* owner);

}  // namespace OlvarenVesh::tone3000
