/*
 * Names the pack folder of an import and keeps pack and file paths within their length limits. One
 * step derives the pack name from the download's source, one cuts it to fit below either kind
 * folder, and one builds the file path, falling back to flatter and then shorter forms. Cutting
 * happens on UTF-16 text that is converted back to UTF-8, so measuring and cutting use the same
 * unit.
 */
#include "plugin/library/pack_paths.h"

#include <algorithm>

#include "plugin/library/download_names.h"
#include "plugin/library/utf16_units.h"

namespace OlvarenVesh {

namespace {

// "Tone3000" and the two separators around it.
constexpr std::size_t kPackFolderOverhead = 10;

std::size_t unitsOf(const std::filesystem::path& path) { return utf16Length(path.native()); }

std::vector<std::string_view> pathSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // Empty segments are dropped, so "/a//b/" gives "a" and "b". The views point into the
    // argument, which must outlive them.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

std::string browserPackName(std::string_view pageUrl) {
    const std::size_t scheme = pageUrl.find("://");
    if (scheme == std::string_view::npos) return "Downloads";
    const std::size_t slash = pageUrl.find('/', scheme + 3);
    if (slash == std::string_view::npos) return "Downloads";
    const std::size_t end = pageUrl.find_first_of("?#", slash);
    const auto segments = pathSegments(pageUrl.substr(slash, end == std::string_view::npos ? end : end - slash));
    if (segments.size() < 2) return "Downloads";
    return sanitizeFileName(percentDecode(segments.back(), false), "Downloads");
}

}  // namespace

std::string packFolderFromUrl(const DownloadSource& source, bool isZip) {
    if (isZip) {
        const std::string last = lastPathPart(source.downloadName);
        const std::size_t dot = last.rfind('.');
        // "pack.v2.zip" gives "pack.v2"; a name whose only dot comes first stays whole, as its
        // stem would be empty.
        return sanitizeFileName(dot == std::string::npos || dot == 0 ? last : last.substr(0, dot), "Download");
    }
    if (source.how == "browser") return browserPackName(source.pageUrl);
    return "Imported";
}

std::u16string truncateWideName(std::u16string_view name, std::size_t n) {
    if (n >= name.size()) return std::u16string(name);
    // A high surrogate as the last kept unit would lose its low half, so it is dropped too.
    if (n > 0 && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;
    std::u16string out(name.substr(0, n));
    while (!out.empty() && (out.back() == u' ' || out.back() == u'.')) out.pop_back();
    return out;
}

std::string fitPackFolderName(const std::string& pack, const std::filesystem::path& capturesFolder,
                              const std::filesystem::path& irsFolder) {
    const std::size_t widest = std::max(unitsOf(capturesFolder), unitsOf(irsFolder));
    if (utf16Length(pack) + widest + kPackFolderOverhead <= kMaxPackPathUnits) return pack;
    // The 18 is the overhead of 10 plus a minimum of 8 units. With a widest folder of 150 the pack
    // gets 40 units; from 182 on it gets 8, even where the path then passes the limit.
    const std::size_t room = widest + 18 < kMaxPackPathUnits ? kMaxPackPathUnits - kPackFolderOverhead - widest : 8;
    std::string cut = utf16ToUtf8(truncateWideName(utf8ToUtf16(pack), room));
    return cut.empty() ? "Download" : cut;
}

std::filesystem::path importTargetPath(const std::filesystem::path& folder, const std::vector<std::string>& parts,
                                       std::string_view suffix) {
    if (parts.empty()) return {};
    std::filesystem::path joined = folder;
    for (const auto& part : parts) joined /= part;
    if (unitsOf(joined) <= kMaxImportPathUnits) return joined;

    const std::string& name = parts.back();
    const std::filesystem::path flat = folder / name;
    if (unitsOf(flat) <= kMaxImportPathUnits) return flat;

    std::string extension(suffix);
    if (extension.empty()) {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) extension = name.substr(dot);
    }
    if (extension.size() > name.size() || name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        extension.clear();
    const std::size_t folderUnits = unitsOf(folder);
    const std::size_t extensionUnits = utf16Length(extension);
    // The 9 is one separator plus 8 units of stem. It also keeps the unsigned subtraction below
    // from wrapping: a folder of 200 and an extension of 5 leave 34.
    if (extensionUnits + folderUnits + 9 > kMaxImportPathUnits) return {};
    const std::string stem = name.substr(0, name.size() - extension.size());
    const std::string cut =
        utf16ToUtf8(truncateWideName(utf8ToUtf16(stem), kMaxImportPathUnits - 1 - extensionUnits - folderUnits));
    if (cut.empty()) return {};
    return folder / (cut + extension);
}

}  // namespace OlvarenVesh
