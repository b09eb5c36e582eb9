#include "plugin/tone3000/tone3000_browser.h"

namespace OlvarenVesh::tone3000 {

void closeBrowser(const OlvarenVeshController*) {}

}  // namespace OlvarenVesh::tone3000
