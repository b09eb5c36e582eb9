#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "plugin/chain/tuner/pitch_detection.h"

namespace OlvarenVesh {

class CaptureLevels;
class PageCommands;
class TunerControl;

// Page functions over the controller's tuner, capture levels and its preset
// and MIDI dispatchers. None fails a call: a missing or mistyped argument
// takes the current value or the empty text.

// Argument 0 opens (any value but JSON false) or closes the tuner.
nlohmann::json uiTunerOpen(TunerControl& tuner, const nlohmann::json& args);
// The getTuner answer for one reading: note, octave and cents only when it
// found a pitch, named against the reference.
nlohmann::json tunerReadingJson(const TunerReading& reading, double referenceHz, bool open);
// Reports the newest reading; starts and stops nothing.
nlohmann::json uiGetTuner(TunerControl& tuner);
nlohmann::json uiGetTunerSettings(TunerControl& tuner);
nlohmann::json uiSetTunerSettings(TunerControl& tuner, const nlohmann::json& args);
nlohmann::json uiSetCaptureSettings(CaptureLevels& levels, const nlohmann::json& args);
// The page's arguments passed whole ([] when they are not an array).
nlohmann::json uiPresetCall(PageCommands& commands, const std::string& operation, const nlohmann::json& args);
// Argument 0 names the MIDI function; the rest are its arguments.
nlohmann::json uiVeshMidi(PageCommands& commands, const nlohmann::json& args);

}  // namespace OlvarenVesh
