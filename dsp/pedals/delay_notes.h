#pragma once

// Delay of each "note" choice in beats, in choice order: "1/16T", "1/16",
// "1/8T", "1/8", "1/4", "1/4T".
inline constexpr double kDelayNoteBeats[6] = {1.0 / 6.0, 1.0 / 4.0, 1.0 / 3.0, 1.0 / 2.0, 1.0, 2.0 / 3.0};
inline constexpr int kDelayNoteCount = 6;
