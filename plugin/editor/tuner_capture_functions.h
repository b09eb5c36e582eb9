#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "plugin/chain/tuner/pitch_detection.h"

namespace OlvarenVesh {

class OlvarenVeshController;

// Page functions over the controller's tuner, capture levels and its preset
// and MIDI dispatchers. None fails a call: a missing or mistyped argument
// takes the current value or the empty text.

// Argument 0 opens (any value but JSON false) or closes the tuner.
nlohmann::json uiTunerOpen(OlvarenVeshController& controller, const nlohmann::json& args);
// The getTuner answer for one reading: note, octave and cents only when it
// found a pitch, named against the reference.
nlohmann::json tunerReadingJson(const TunerReading& reading, double referenceHz, bool open);
// Reports the newest reading; starts and stops nothing.
nlohmann::json uiGetTuner(OlvarenVeshController& controller);
nlohmann::json uiGetTunerSettings(OlvarenVeshController& controller);
nlohmann::json uiSetTunerSettings(OlvarenVeshController& controller, const nlohmann::json& args);
nlohmann::json uiSetCaptureSettings(OlvarenVeshController& controller, const nlohmann::json& args);
// The page's arguments passed whole ([] when they are not an array).
nlohmann::json uiPresetCall(OlvarenVeshController& controller, const std::string& operation,
                            const nlohmann::json& args);
// Argument 0 names the MIDI function; the rest are its arguments.
nlohmann::json uiVeshMidi(OlvarenVeshController& controller, const nlohmann::json& args);

}  // namespace OlvarenVesh
