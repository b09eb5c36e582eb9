#pragma once

#include <mutex>
#include <vector>

namespace OlvarenVesh {

class OlvarenVeshController;

// Every initialised controller of the process, in attach order; it owns
// none of them. Guarded by midiControllerListMutex(), which is never held
// together with the MIDI map store's lock.
std::vector<OlvarenVeshController*>& midiControllerList();
std::mutex& midiControllerListMutex();

// Each takes the mutex itself.
void addToMidiControllerList(OlvarenVeshController* controller);
void removeFromMidiControllerList(OlvarenVeshController* controller);
bool isInMidiControllerList(const OlvarenVeshController* controller);
std::vector<OlvarenVeshController*> copyMidiControllerList();

}  // namespace OlvarenVesh
