#include "plugin/library/library_folders.h"

#include <fstream>
#include <system_error>

#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

std::filesystem::path libraryRoot() {
    if (auto fromEnv = envPath("VESH_LIBRARY_DIR"); !fromEnv.empty()) return fromEnv;
    const auto documents = documentsDir();
    return documents.empty() ? documents : documents / "OlvarenVesh";
}

std::filesystem::path libraryKindFolder(LibraryKind kind) {
    const auto root = libraryRoot();
    return root.empty() ? root : root / libraryKindFolderName(kind);
}

const char* libraryKindFolderName(LibraryKind kind) { return kind == kLibraryIrs ? "IRs" : "Captures"; }
const char* libraryKindKey(LibraryKind kind) { return kind == kLibraryIrs ? "irs" : "captures"; }

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool hasKindExtension(LibraryKind kind, const std::filesystem::path& path) {
    const auto extension = path.filename().extension();
    if (extension.empty()) return false;
    return lowerAscii(extension.string()) == (kind == kLibraryIrs ? ".wav" : ".nam");
}

bool isSafeRelativePath(std::string_view rel) {
    if (rel.empty()) return true;
    if (rel.find(':') != std::string_view::npos || rel.front() == '/' || rel.front() == '\\') return false;
    std::size_t start = 0;
    while (start <= rel.size()) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        const std::string_view part = rel.substr(start, end - start);
        if (part == ".." || part.find('\\') != std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

bool readFileLimited(const std::filesystem::path& file, std::string& out, std::uint64_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > limit) return false;
    try {
        out.resize(static_cast<std::size_t>(size));
    } catch (...) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    if (size > 0) in.read(out.data(), size);
    return static_cast<bool>(in) || size == 0;
}

}  // namespace OlvarenVesh
