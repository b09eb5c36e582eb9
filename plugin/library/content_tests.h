#pragma once

#include <string_view>

namespace OlvarenVesh {

// Cheap tests that imported bytes are what their extension claims; none of
// them loads the file.

// At least 12 bytes, "RIFF" at 0 and "WAVE" at 8.
bool looksLikeWav(std::string_view bytes);

// The download import's capture test: a JSON object (parsed without
// exceptions) whose "architecture" is a string.
bool looksLikeNamModel(std::string_view bytes);

// The archive import's capture test, which parses nothing: past blanks and
// byte order mark bytes the data starts with '{', holds at least 14 bytes,
// and contains "\"architecture\"" somewhere.
bool looksLikeNamText(std::string_view bytes);

}  // namespace OlvarenVesh
