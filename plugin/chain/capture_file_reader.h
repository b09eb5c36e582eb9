#pragma once

#include <cstdint>
#include <string>

namespace OlvarenVesh {

// Largest capture file accepted: 256 MiB.
constexpr std::uint64_t kMaxCaptureFileBytes = 268435456;

// Reads a whole capture file, byte for byte, into text. Reads at most one
// byte beyond the limit, so a pipe or device cannot grow the text without
// bound. Messages: "file not found", "empty file",
// "file too large for a capture", "read error".
bool readCaptureFile(const std::string& utf8Path, std::string& text, std::string& error);

}  // namespace OlvarenVesh
