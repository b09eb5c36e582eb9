#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace OlvarenVesh {

// Name rules for what downloads, drops and archives bring in. Texts are UTF-8
// bytes; lower-casing is ASCII only. Names are kept valid as file names on
// every system the library may be carried to (no reserved device names, no
// trailing dots or blanks, at most 100 bytes). Nothing here throws.

constexpr std::size_t kMaxLibraryNameBytes = 100;

// The file name of a Content-Disposition value: filename*= (RFC 5987) wins
// wherever it stands, else filename=; empty when it names none.
std::string fileNameFromContentDisposition(std::string_view header);
// The text after the last '/' or '\', or the whole text.
std::string lastPathPart(std::string_view text);
// ".ext" of the last path part, lower-cased; empty without a dot or when the
// only candidate dot is the first character.
std::string lowerExtensionOf(std::string_view name);
// %XX escapes decoded; '+' becomes a blank when asked.
std::string percentDecode(std::string_view text, bool plusAsBlank);
// Every byte that is not part of a well-formed UTF-8 sequence becomes '_'.
std::string repairUtf8(std::string_view bytes);
// At most n bytes, never ending inside a character.
std::string truncateUtf8(std::string_view text, std::size_t n);
// Drops trailing blanks and dots, then leading blanks.
void trimNameEnds(std::string& name);
// Without leading and trailing blanks, tabs, CR and LF.
std::string trimSpace(std::string_view text);
// One file or folder name, or the fallback when nothing usable is left.
std::string sanitizeFileName(std::string_view name, const std::string& fallback);
// The parts of an archive entry name ('\' separates like '/'); false for a
// name that is empty, over 1024 bytes, absolute, holds ':' or a control byte,
// climbs with "..", or leaves no part.
bool splitZipEntryPath(std::string_view entryName, std::vector<std::string>& parts);

}  // namespace OlvarenVesh
