#pragma once

#include <mutex>
#include <vector>

namespace OlvarenVesh {

class ControllerMidi;

// Every initialised controller of the process, in attach order; it owns
// none of them. Guarded by midiControllerListMutex(), which is never held
// together with the MIDI map store's lock.
std::vector<ControllerMidi*>& midiControllerList();
std::mutex& midiControllerListMutex();

// Each takes the mutex itself.
void addToMidiControllerList(ControllerMidi* controller);
void removeFromMidiControllerList(ControllerMidi* controller);
bool isInMidiControllerList(const ControllerMidi* controller);
std::vector<ControllerMidi*> copyMidiControllerList();

}  // namespace OlvarenVesh
