#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/library/download_source.h"

namespace OlvarenVesh {

// Imported files land in <kind folder>/Tone3000/<pack>/. Path lengths are in
// UTF-16 units (see utf16_units.h): a file path stays within 240, a pack
// folder path within 200 unless the library folder itself is very long.
constexpr std::size_t kMaxImportPathUnits = 240;
constexpr std::size_t kMaxPackPathUnits = 200;

// The pack folder name before cleaning: a zip's stem; for a browser download
// of one file the decoded last segment of a page path of two or more
// segments, else "Downloads"; "Imported" for drops and chosen files.
std::string packFolderFromUrl(const DownloadSource& source, bool isZip);

// The first n units with no surrogate pair split, trailing blanks and dots
// removed; the name unchanged when it is no longer than n.
std::u16string truncateWideName(std::u16string_view name, std::size_t n);

// The pack name cut so that <folder>/Tone3000/<pack> fits 200 units for the
// longer of the two kind folders; "Download" when nothing is left.
std::string fitPackFolderName(const std::string& pack, const std::filesystem::path& capturesFolder,
                              const std::filesystem::path& irsFolder);

// folder/parts... when within 240 units; else the last part directly in the
// folder; else that name with its stem shortened (the suffix, when given,
// counts as the extension); empty when not even a 9-unit stem fits.
std::filesystem::path importTargetPath(const std::filesystem::path& folder, const std::vector<std::string>& parts,
                                       std::string_view suffix);

}  // namespace OlvarenVesh
