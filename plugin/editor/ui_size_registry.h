#pragma once

#include "plugin/editor/ui_size_settings.h"

namespace OlvarenVesh {
class OlvarenVeshController;
}

namespace OlvarenVesh::UiSize {

// The process-wide editor size registry: one entry per initialised
// controller, keyed by its identity. Any thread; one mutex guards it.

// Adds an entry holding the machine-wide settings; an existing entry stays.
void registerController(const OlvarenVeshController* controller);
void unregisterController(const OlvarenVeshController* controller);
bool isRegistered(const OlvarenVeshController* controller);

// The controller's entry, else the machine-wide settings.
Settings settingsFor(const OlvarenVeshController* controller);

// Stores the normalised settings as the controller's entry; nothing for a
// controller without an entry.
void restoreSettings(const OlvarenVeshController* controller, const Settings& settings);

}  // namespace OlvarenVesh::UiSize
