#pragma once

#include <cstddef>
#include <filesystem>

namespace OlvarenVesh {

// Writes the bytes to a temporary file beside `file` and renames it over the
// target, creating missing parent folders. Readers never see a half-written
// file, and the file and the rename are flushed to the disk, so a crash or a
// power cut leaves the old or the new file. Each writer uses its own
// temporary name (process id and a counter, ending in ".tmp"), so writers in
// several host processes never mix their bytes in one file; the temporary
// file is removed on every failure, and those of killed writers, older than
// a minute, on the next write into the folder.
bool writeFileAtomically(const std::filesystem::path& file, const void* bytes, std::size_t length);

// Writes the whole file in place, truncating what is there; false when
// opening, writing or flushing fails (the file is then left as it is).
bool writeWholeFile(const std::filesystem::path& file, const void* bytes, std::size_t length);

enum class NewFileWrite { written, exists, failed };

// Like writeFileAtomically, but the final name is taken only when nothing is
// there: a file another writer created meanwhile is never replaced
// (`exists`). `temp` names the temporary file; empty for a unique ".tmp"
// name. The temporary file is removed on every outcome but `written`.
NewFileWrite writeNewFile(const std::filesystem::path& file, const void* bytes, std::size_t length,
                          const std::filesystem::path& temp = {});

}  // namespace OlvarenVesh
