#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "plugin/tone3000/queue_clock.h"

namespace OlvarenVesh::tone3000 {

// Staged uploads and downloads wait in <captures>/Tone3000/.incoming/, each in
// a folder of its own named <kind>-<process id>-<counter> ("drop-4312-1",
// "dl-4312-2"). The leading dot hides the folder on Linux.

// Shared by both kinds; incremented before use, so the first value is 1.
extern std::atomic<std::uint64_t> stagingCounter;

// <captures>/Tone3000/.incoming; empty without a library.
std::filesystem::path stagingRoot();

// A new empty staging folder of the kind ("drop" or "dl"), after deleting
// every sub-folder of .incoming last written more than 24 hours before the
// clock's now; empty without a library or when 100 names in a row were taken
// or failed.
std::filesystem::path stagingFolder(std::string_view kind, const QueueClock& clock);

// Deletes the folder with everything in it; errors are ignored (a folder
// that stays is removed by a later 24-hour purge).
void removeFolderTree(const std::filesystem::path& folder);

}  // namespace OlvarenVesh::tone3000
