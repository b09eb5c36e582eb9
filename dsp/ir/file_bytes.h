#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vesh::dsp {

enum class FileBytes { Read, CannotOpen, TooLarge };

// Reads a whole regular file of at most maxBytes. std::ifstream takes no
// lock, so other readers and writers of the file stay free. May throw
// std::bad_alloc.
FileBytes readFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes);

}  // namespace vesh::dsp
