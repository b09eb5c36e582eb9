#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace vesh::platform {

// Renames `from` onto `to`, atomically replacing an existing file. Both must
// lie on the same file system. `from` is flushed to the disk before the
// rename and the folder after it, so after a power cut `to` holds the old or
// the new bytes, never an empty file. False with a message on failure.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& message);

// A name beside `file` for writing its next version: `file`, the process id,
// a per-process counter and `suffix` (".tmp" unless told), so writers in
// several host processes, and several writers of one process, stay out of
// each other's temporary files.
std::filesystem::path uniqueTemporaryPath(const std::filesystem::path& file, const std::string& suffix = ".tmp");

// Files older than this that carry uniqueTemporaryPath's naming belong to a
// writer that was killed: no live writer takes so long between its first
// byte and its rename.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Removes from `folder` the regular files named as uniqueTemporaryPath names
// them (".tmp" or ".part") that were last written more than
// kStaleTemporaryAge ago. Writers call it before each write into the folder.
void removeStaleTemporaries(const std::filesystem::path& folder);

// Renames `from` onto `to` only when nothing is at `to`; `existed` is set
// when something was. Writers racing for one name never destroy each other's
// file. Where the file system cannot rename without replacing, a hard link
// and an unlink of `from` do the same. Flushed as replaceFile is.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, bool& existed,
                     std::string& message);

}  // namespace vesh::platform
