/*
 * Keeps the live map and the mapping file in step under one lock. Refreshes and edits first reload
 * the file if it changed, so an edit builds on the latest content; a changed copy then replaces
 * the map in memory, raises the generation and is written out. The remaining readers copy from
 * memory and leave the disk alone.
 */
#include "plugin/midi/midi_map_store.h"

#include <utility>

#include "plugin/midi/midi_map_file.h"
#include "plugin/midi/midi_map_json.h"

namespace OlvarenVesh {

// The caller must already hold mutex_: it is not recursive, so locking here would deadlock.
void MidiMapStore::reloadIfNeeded() {
    const auto path = midiMapFilePath();
    if (!loaded_ || path != path_ || midiMapFileStamp(path) != stamp_) reload(path);
}

void MidiMapStore::reload(const std::filesystem::path& path) {
    midi::Map read;
    const auto result = readMidiMapFile(path, read);
    // The first load counts as a replacement even for an empty map; later, a touched file with
    // equal content leaves the generation alone.
    if (!loaded_ || !(read == map_)) {
        map_ = std::move(read);
        ++generation_;
    }
    path_ = path;
    stamp_ = midiMapFileStamp(path);
    loaded_ = true;
    setAsideBeforeSave_ = result == MidiMapFileRead::unreadable || result == MidiMapFileRead::foreign;
}

void MidiMapStore::refresh() {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        reloadIfNeeded();
    } catch (...) {
    }
}

bool MidiMapStore::edit(const EditFunction& function, std::string* error) {
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!function) throw std::bad_function_call();
        reloadIfNeeded();
        midi::Map copy = map_;
        if (!function(copy, error)) return false;
        if (copy == map_) return true;

        map_ = std::move(copy);
        ++generation_;
        std::string message;
        bool saved = true;
        // If moving the file aside fails, the save is skipped so the old content is not
        // overwritten. The flag stays set for a later attempt, and the edit stays live in memory.
        if (setAsideBeforeSave_) {
            saved = setAsideMidiMapFile(path_, &message);
            if (saved) setAsideBeforeSave_ = false;
        }
        if (saved) saved = saveMidiMapFile(path_, map_, &message);
        if (!saved && error) *error = message;
        // Our own write must not read back as another process's change.
        stamp_ = midiMapFileStamp(path_);
        return true;
    } catch (...) {
        if (error) *error = "MIDI mapping edit failed";
        return false;
    }
}

midi::Map MidiMapStore::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_;
}

bool MidiMapStore::findBySource(int32_t number, int32_t channel, MidiMapping& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const MidiMapping* found = map_.findBySource(number, channel);
    if (!found) return false;
    // Copied under the lock, since the pointer leads into map_, which a later edit may replace.
    out = *found;
    return true;
}

std::uint64_t MidiMapStore::generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

std::filesystem::path MidiMapStore::currentPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

MidiMapStore& midiMapStore() {
    static MidiMapStore store;
    return store;
}

}  // namespace OlvarenVesh
