/*
 * Keeps the editor size settings of the controllers in one process-wide map behind a mutex. An
 * entry starts from the machine-wide settings, is replaced by restoreSettings and ends with
 * unregisterController. The controller pointers serve only as keys and are not dereferenced here.
 */
#include "plugin/editor/ui_size_registry.h"

#include <map>
#include <mutex>

namespace OlvarenVesh::UiSize {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<const OlvarenVeshController*, Settings> entries;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void registerController(const OlvarenVeshController* controller) {
    // The settings file is read before the lock is taken: no file access
    // happens under it.
    const Settings machine = machineUiSettings();
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.try_emplace(controller, machine);
}

void unregisterController(const OlvarenVeshController* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // If the entry stayed, a later controller at the same address would inherit its settings,
    // since registerController does not overwrite.
    r.entries.erase(controller);
}

bool isRegistered(const OlvarenVeshController* controller) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries.count(controller) != 0;
}

Settings settingsFor(const OlvarenVeshController* controller) {
    {
        // The inner block releases the lock before machineUiSettings runs, in keeping with
        // registerController.
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.entries.find(controller);
        if (it != r.entries.end()) return it->second;
    }
    return machineUiSettings();
}

void restoreSettings(const OlvarenVeshController* controller, const Settings& settings) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.entries.find(controller);
    if (it != r.entries.end()) it->second = normalize(settings);
}

}  // namespace OlvarenVesh::UiSize
