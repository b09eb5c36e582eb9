/*
 * Finds, reads, writes and sets aside the MIDI mapping file. Reading goes from a size-limited load
 * through parsing and a format check to the map, and reports how far it got. Saving turns the map
 * into text in a temporary file that then replaces the target, so the old file stays in place
 * until the new one is fully written. Exceptions end in a failure result, and the error text is
 * filled in only when the caller passed a string.
 */
#include "plugin/midi/midi_map_file.h"

#include <fstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/file_replace.h"
#include "plugin/core/data_folders.h"
#include "plugin/core/json_limits.h"
#include "plugin/library/library_files.h"
#include "plugin/midi/midi_map_json.h"

namespace OlvarenVesh {

namespace {

namespace fs = std::filesystem;

// Bounds the search for a free name, so setting a file aside ends even when very many copies
// exist.
constexpr int kMaxSetAsideCopies = 9999;

void fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

bool writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so the stream is tested only afterwards; a full disk
    // may show up no earlier than here.
    out.close();
    return !out.fail();
}

}  // namespace

fs::path midiMapFilePath() {
    if (auto fromEnv = envPath("VESH_MIDI_FILE"); !fromEnv.empty()) return fromEnv;
    auto documents = documentsDir();
    return documents.empty() ? documents : documents / "OlvarenVesh" / "midi" / "mapping.veshmidimap";
}

MidiMapFileRead readMidiMapFile(const fs::path& file, midi::Map& out) {
    out = midi::Map{};
    try {
        std::error_code ec;
        if (file.empty() || !fs::is_regular_file(file, ec)) return MidiMapFileRead::absent;
        std::string text;
        if (!readFileLimited(file, text, kMaxMidiMapFileBytes)) return MidiMapFileRead::unreadable;
        const auto document = parseJsonLimited(text);
        if (document.is_discarded()) return MidiMapFileRead::unreadable;
        if (!isMidiMapDocument(document)) return MidiMapFileRead::foreign;
        out = parseMidiMap(document);
        return MidiMapFileRead::map;
    } catch (...) {
        out = midi::Map{};
        return MidiMapFileRead::unreadable;
    }
}

bool loadMidiMapFile(const fs::path& file, midi::Map& out) {
    const auto read = readMidiMapFile(file, out);
    // A foreign document counts as loaded although the map is then empty. Callers that must tell
    // the two apart need readMidiMapFile.
    return read == MidiMapFileRead::map || read == MidiMapFileRead::foreign;
}

bool saveMidiMapFile(const fs::path& file, const midi::Map& map, std::string* error) {
    fs::path temp;
    std::error_code ignored;
    try {
        if (file.empty()) {
            fail(error, "no MIDI mapping file (Documents not found)");
            return false;
        }
        // A failure here is not reported by itself: without the folder, writing the temporary file
        // fails and gives the message.
        fs::create_directories(file.parent_path(), ignored);
        vesh::platform::removeStaleTemporaries(file.parent_path());
        temp = vesh::platform::uniqueTemporaryPath(file);
        // Invalid UTF-8 in a name is written as U+FFFD; with the default handler dump would throw
        // and the save would fail.
        const auto text =
            midiMapToJson(map).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (!writeText(temp, text)) {
            fs::remove(temp, ignored);
            fail(error, "cannot write " + pathToUtf8(temp));
            return false;
        }
        std::string message;
        if (!vesh::platform::replaceFile(temp, file, message)) {
            fs::remove(temp, ignored);
            fail(error, "cannot replace " + pathToUtf8(file));
            return false;
        }
        return true;
    } catch (...) {
        // The path is still empty if the exception came before a temporary name was chosen.
        if (!temp.empty()) fs::remove(temp, ignored);
        fail(error, "cannot write the MIDI mapping file");
        return false;
    }
}

std::uint64_t midiMapFileStamp(const fs::path& file) {
    if (file.empty()) return 0;
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return 0;
    // Unit and epoch are up to the standard library, so the count serves to notice a change, not
    // to tell the time.
    return static_cast<std::uint64_t>(time.time_since_epoch().count());
}

bool setAsideMidiMapFile(const fs::path& file, std::string* error) {
    try {
        // "<file>.bad", then "<file>.bad-2", "-3" ...: each map set aside
        // keeps its own copy, also against another process doing the same.
        for (int n = 1; n <= kMaxSetAsideCopies; ++n) {
            fs::path bad = file;
            // The suffix is appended to the file name itself, not added as a path component: n = 1
            // gives ".bad" and n = 2 gives ".bad-2".
            bad += n == 1 ? std::string(".bad") : ".bad-" + std::to_string(n);
            bool existed = false;
            std::string message;
            if (vesh::platform::renameNoReplace(file, bad, existed, message)) return true;
            std::error_code ec;
            // The file counts as gone only when the check itself worked; an error here proves
            // nothing about it.
            if (!fs::exists(file, ec) && !ec) return true;  // already gone: nothing to keep
            // Another number helps only against a taken name, so any other failure ends the loop.
            if (!existed) break;
        }
        fail(error, "cannot set aside " + pathToUtf8(file));
        return false;
    } catch (...) {
        fail(error, "cannot set aside the MIDI mapping file");
        return false;
    }
}

}  // namespace OlvarenVesh
