#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "plugin/midi/midi_map.h"

namespace OlvarenVesh {

// The one live MIDI map of the process, mirrored in the mapping file. Every
// call takes one plain mutex for its whole run, file access included; edit
// functions must not call back into the store. Other processes are followed
// through the file's last-write time (no cross-process lock: the later write
// wins). Never used by the audio thread.
class MidiMapStore {
public:
    // Changes the copy it is given; true when it changed something (false
    // refuses the edit, with its own message in the error text).
    using EditFunction = std::function<bool(midi::Map&, std::string*)>;

    // Reads the file when it was never read, its path changed or its
    // last-write time moved. Swallows every failure.
    void refresh();

    // Runs the function on a copy of the up-to-date map; when the copy's
    // content differs it becomes the live map and is written to the file. A
    // failed write still counts as success, with its message in `error`.
    bool edit(const EditFunction& function, std::string* error);

    // From memory only: call refresh first for the file's latest state.
    midi::Map snapshot() const;
    bool findBySource(int32_t number, int32_t channel, MidiMapping& out) const;
    // Grows by one whenever the live map is replaced.
    std::uint64_t generation() const;
    std::filesystem::path currentPath() const;

private:
    void reloadIfNeeded();
    void reload(const std::filesystem::path& path);

    mutable std::mutex mutex_;
    midi::Map map_;
    std::filesystem::path path_;
    std::uint64_t stamp_ = 0;
    bool loaded_ = false;
    std::uint64_t generation_ = 1;
    // The file at path_ exists but did not read as a map: it is moved aside
    // before the first save so that its content survives.
    bool setAsideBeforeSave_ = false;
};

// The process-wide store, created on first use.
MidiMapStore& midiMapStore();

}  // namespace OlvarenVesh
