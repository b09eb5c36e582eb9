#pragma once

#include <filesystem>
#include <string>

namespace vesh::platform {

// Renames `from` onto `to`, atomically replacing an existing file. Both must
// lie on the same file system. False with a message on failure.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& message);

// A name beside `file` for writing its next version: the process id and a
// per-process counter keep writers in several host processes, and several
// writers of one process, out of each other's temporary files.
std::filesystem::path uniqueTemporaryPath(const std::filesystem::path& file);

// Renames `from` onto `to` only when nothing is at `to`; `existed` is set
// when something was. Writers racing for one name never destroy each other's
// file. Where the file system cannot rename without replacing, a hard link
// and an unlink of `from` do the same.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, bool& existed,
                     std::string& message);

}  // namespace vesh::platform
