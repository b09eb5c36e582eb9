/*
 * Keeps the editor size settings and the live view of each registered controller in one map behind
 * a mutex. A controller enters with the machine-wide settings, its own settings may then be
 * restored over them, and views attach and detach while the entry exists. The free functions
 * forward to the single registry instance. File access happens outside the lock, and
 * veshWriteMachineUiSettings does not touch the registry at all.
 */
#include "plugin/controller/ui_size_registry.h"

#include "plugin/core/settings_store.h"

namespace OlvarenVesh::UiSize {

void Registry::add(const OlvarenVeshController* controller) {
    const Settings machine = machineUiSettings();
    std::lock_guard<std::mutex> lock(mutex_);
    // try_emplace leaves an existing entry alone, so a second add resets neither the settings nor
    // the view.
    entries_.try_emplace(controller, Entry{machine, nullptr});
}

void Registry::remove(const OlvarenVeshController* controller) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(controller);
}

bool Registry::contains(const OlvarenVeshController* controller) {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count(controller) != 0;
}

// A view for a controller without an entry is dropped, so the controller has to be registered
// first.
void Registry::attachView(const OlvarenVeshController* controller, VeshEditorView* view) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(controller);
    if (it != entries_.end()) it->second.view = view;
}

void Registry::detachView(const OlvarenVeshController* controller, const VeshEditorView* view) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(controller);
    // A new view may attach before the old one detaches. The late detach of the old view then no
    // longer matches and must not clear the new one.
    if (it != entries_.end() && it->second.view == view) it->second.view = nullptr;
}

void Registry::store(const OlvarenVeshController* controller, const Settings& settings) {
    const Settings normalized = normalize(settings);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(controller);
    if (it != entries_.end()) it->second.settings = normalized;
}

// Null means either no entry or no open view. The lock covers the lookup only, not the caller's
// later use of the view.
VeshEditorView* Registry::findView(const OlvarenVeshController* controller) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(controller);
    return it == entries_.end() ? nullptr : it->second.view;
}

Settings Registry::settingsFor(const OlvarenVeshController* controller) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(controller);
        if (it != entries_.end()) return it->second.settings;
    }
    return machineUiSettings();
}

// Built on the first call; the language makes that first construction happen once even when
// several threads arrive together.
Registry& registry() {
    static Registry instance;
    return instance;
}

void registerController(const OlvarenVeshController* controller) {
    registry().add(controller);
}

void unregisterController(const OlvarenVeshController* controller) {
    registry().remove(controller);
}

bool isRegistered(const OlvarenVeshController* controller) {
    return registry().contains(controller);
}

Settings settingsFor(const OlvarenVeshController* controller) {
    return registry().settingsFor(controller);
}

// Has to follow registerController: without an entry the settings are dropped, and a later
// registration starts from the machine's.
void restoreSettings(const OlvarenVeshController* controller, const Settings& settings) {
    registry().store(controller, settings);
}

}  // namespace OlvarenVesh::UiSize

namespace OlvarenVesh {

void veshWriteMachineUiSettings(const UiSize::Settings& settings) {
    // The JSON is already normalised, so settings that differ only by rounding, such as auto
    // scales 1.001 and 1.0, compare equal and cause no write.
    const nlohmann::json wanted = UiSize::settingsToJson(settings);
    updateSettings([&](nlohmann::json& document) {
        const auto it = document.find("ui");
        // False tells updateSettings that there is nothing to save. Otherwise the "ui" section is
        // replaced whole, while the other sections stay.
        if (it != document.end() && *it == wanted) return false;
        document["ui"] = wanted;
        return true;
    });
}

}  // namespace OlvarenVesh
