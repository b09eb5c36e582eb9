#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "plugin/midi/midi_map.h"

namespace OlvarenVesh {

// The mapping file shared by every plug-in instance on the machine. No
// locking here (the store serialises a process's calls); nothing throws;
// `error` may be null.

// A file this large is not a mapping anybody wrote by hand or by the plug-in.
inline constexpr std::uintmax_t kMaxMidiMapFileBytes = 16u * 1024u * 1024u;

// VESH_MIDI_FILE when it holds 1 to 4095 characters, else
// <Documents>/OlvarenVesh/midi/mapping.veshmidimap; empty without Documents.
std::filesystem::path midiMapFilePath();

enum class MidiMapFileRead {
    absent,      // empty path, or no regular file there
    unreadable,  // cannot be opened, too large or not JSON
    foreign,     // JSON, but not a mapping document
    map,         // a mapping document
};

// Reads the file into `out` (always reset to the empty map first).
MidiMapFileRead readMidiMapFile(const std::filesystem::path& file, midi::Map& out);

// True when the file was read and parsed, whatever document it holds.
bool loadMidiMapFile(const std::filesystem::path& file, midi::Map& out);

// Writes a temporary file beside it and renames it over the target, so a
// reader never sees half a file; no temporary file survives a failure.
bool saveMidiMapFile(const std::filesystem::path& file, const midi::Map& map, std::string* error);

// The file's last-write time as a count; 0 for an empty path or no file.
std::uint64_t midiMapFileStamp(const std::filesystem::path& file);

// Moves a file that did not read as a map to "<name>.bad", or to the first
// free "<name>.bad-N" (N = 2, 3, ...) when earlier copies are there, so that
// saving the live map over it loses nothing.
bool setAsideMidiMapFile(const std::filesystem::path& file, std::string* error);

}  // namespace OlvarenVesh
