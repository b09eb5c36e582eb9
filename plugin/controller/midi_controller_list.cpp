/*
 * Keeps the process-wide list of controllers. The list and its mutex are function statics, built
 * on first use, so they are ready however early a controller is added.
 */
#include "plugin/controller/midi_controller_list.h"

#include <algorithm>

namespace OlvarenVesh {

std::vector<ControllerMidi*>& midiControllerList() {
    static std::vector<ControllerMidi*> list;
    return list;
}

std::mutex& midiControllerListMutex() {
    static std::mutex mutex;
    return mutex;
}

void addToMidiControllerList(ControllerMidi* controller) {
    std::lock_guard lock(midiControllerListMutex());
    midiControllerList().push_back(controller);
}

void removeFromMidiControllerList(ControllerMidi* controller) {
    std::lock_guard lock(midiControllerListMutex());
    auto& list = midiControllerList();
    // Drops each entry equal to the pointer; an unknown one changes nothing.
    list.erase(std::remove(list.begin(), list.end(), controller), list.end());
}

bool isInMidiControllerList(const ControllerMidi* controller) {
    std::lock_guard lock(midiControllerListMutex());
    const auto& list = midiControllerList();
    return std::find(list.begin(), list.end(), controller) != list.end();
}

// The copy can be walked without holding the lock. A controller may leave meanwhile, which
// isInMidiControllerList can tell.
std::vector<ControllerMidi*> copyMidiControllerList() {
    std::lock_guard lock(midiControllerListMutex());
    return midiControllerList();
}

}  // namespace OlvarenVesh
