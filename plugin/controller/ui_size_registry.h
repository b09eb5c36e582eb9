#pragma once

#include <map>
#include <mutex>

#include "plugin/controller/ui_size_settings.h"

namespace OlvarenVesh {
class OlvarenVeshController;
class VeshEditorView;
}

namespace OlvarenVesh::UiSize {

// The process-wide editor size registry: one entry per initialised
// controller, keyed by its identity (only compared), with its settings and
// its live editor view. Any thread; the mutex is a leaf lock, held for a
// lookup or a copy only.
class Registry {
public:
    struct Entry {
        Settings settings;
        VeshEditorView* view = nullptr;
    };

    // Inserts {machine settings, no view} when the controller has no entry;
    // the settings file is read before the lock is taken.
    void add(const OlvarenVeshController* controller);
    void remove(const OlvarenVeshController* controller);
    bool contains(const OlvarenVeshController* controller);
    void attachView(const OlvarenVeshController* controller, VeshEditorView* view);
    // Clears the live view only when it is this view.
    void detachView(const OlvarenVeshController* controller, const VeshEditorView* view);
    // Stores the normalised settings; nothing without an entry.
    void store(const OlvarenVeshController* controller, const Settings& settings);
    VeshEditorView* findView(const OlvarenVeshController* controller);
    // The entry's settings, else (after the lock is released) the machine's.
    Settings settingsFor(const OlvarenVeshController* controller);

private:
    std::mutex mutex_;
    std::map<const OlvarenVeshController*, Entry> entries_;
};

Registry& registry();

void registerController(const OlvarenVeshController* controller);
void unregisterController(const OlvarenVeshController* controller);
bool isRegistered(const OlvarenVeshController* controller);
Settings settingsFor(const OlvarenVeshController* controller);
void restoreSettings(const OlvarenVeshController* controller, const Settings& settings);

}  // namespace OlvarenVesh::UiSize

namespace OlvarenVesh {

// Writes the settings document's "ui" section when it is missing or differs;
// the file stays as it is otherwise. A failed write is not reported.
void veshWriteMachineUiSettings(const UiSize::Settings& settings);

}  // namespace OlvarenVesh
