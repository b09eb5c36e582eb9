#pragma once

#include <cstddef>
#include <filesystem>

namespace OlvarenVesh {

// Writes the bytes to a temporary file beside `file` and renames it over the
// target, creating missing parent folders. Readers never see a half-written
// file. Each writer uses its own temporary name (process id and a counter,
// ending in ".tmp"), so writers in several host processes never mix their
// bytes in one file; the temporary file is removed on every failure.
bool writeFileAtomically(const std::filesystem::path& file, const void* bytes, std::size_t length);

}  // namespace OlvarenVesh
