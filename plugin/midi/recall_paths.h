#pragma once

#include <filesystem>
#include <string>

namespace OlvarenVesh {

// How a recall slot names a file below a root (a preset below the user
// presets folder) so that the text survives a move of the whole folder.
// "Absolute" is the platform's rule: a leading "/" here.

// The file relative to root with "/" separators when it lies inside root;
// otherwise the file's own text. Empty for an empty file, and for a name
// that is not valid UTF-8 (it could not be stored as text).
std::string relativeUnder(const std::filesystem::path& root, const std::filesystem::path& file);

// The way back: a relative text is joined below root when root is known.
// Empty for an empty text or one that is not valid UTF-8.
std::filesystem::path resolveUnder(const std::filesystem::path& root, const std::string& text);

}  // namespace OlvarenVesh
