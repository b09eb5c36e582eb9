// Tuner, presets, MIDI, capture levels, TONE3000 and key forwarding: set up after the
// tab strip exists (main.js builds it before its first await).

import { showNote } from "./native.js";
import { setUpCaptureLevels } from "./capture_levels.js";
import { setUpKeyForwarding } from "./key_forwarding.js";
import { setUpMidiPanel } from "./midi_panel.js";
import { setUpPresets } from "./presets_panel.js";
import { setUpTone3000Panel } from "./tone3000_panel.js";
import { setUpTunerPanel } from "./tuner_panel.js";

setUpKeyForwarding();
for (const setUp of [setUpTunerPanel, setUpPresets, setUpMidiPanel, setUpCaptureLevels, setUpTone3000Panel])
  setUp().catch((error) => showNote(String(error.message || error)));
