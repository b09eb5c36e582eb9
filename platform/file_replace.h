#pragma once

#include <filesystem>
#include <string>

namespace vesh::platform {

// Renames `from` onto `to`, atomically replacing an existing file. Both must
// lie on the same file system. False with a message on failure.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& message);

// Renames `from` onto `to` only when nothing is at `to`; `existed` is set
// when something was. Writers racing for one name never destroy each other's
// file. Where the file system cannot rename without replacing, a hard link
// and an unlink of `from` do the same.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, bool& existed,
                     std::string& message);

}  // namespace vesh::platform
