#pragma once

namespace OlvarenVesh {

// Gives the controller class its editor view, page functions, page queries
// and TONE3000 window. Idempotent and safe from any thread; the factory
// calls it before the first controller is made.
void installEditorFactory();

}  // namespace OlvarenVesh
