#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "plugin/core/atomic_file.h"

namespace OlvarenVesh {

// The whole regular file (links followed) when it holds at most limit bytes.
// Folders and other non-regular files are refused. Never throws.
bool readFileLimited(const std::filesystem::path& file, std::string& out, std::uint64_t limit);

// writeFileAtomically (plugin/core/atomic_file.h) is the library's writer.

}  // namespace OlvarenVesh
