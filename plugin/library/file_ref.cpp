/*
 * Makes, stores and finds again references to capture and IR files. makeFileRef records where a
 * file is and, on request, a hash of its content; the JSON pair carries this through storage.
 * resolveFileRef tries cheap evidence first: the stored path, then the library-relative path, then
 * a walk of the kind folder that gathers candidates and hashes them afterwards. Nothing is cached,
 * so each resolve sees the disk as it is at that moment.
 */
#include "plugin/library/file_ref.h"

#include <system_error>
#include <vector>

#include "plugin/amp/package/blake2b.h"
#include "plugin/core/data_folders.h"
#include "plugin/library/library_files.h"

namespace OlvarenVesh {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kHashLimit = 1073741824;  // 1 GiB
// Folders and files of other kinds count too. The walk stops at entry 50001 and goes on with the
// candidates gathered so far.
constexpr int kWalkLimit = 50000;

// -1 also means "unknown" in FileRef::size, so test the sign before comparing: two failures would
// otherwise look like equal sizes.
std::int64_t sizeOf(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

bool isRegularFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// Text members that hold another JSON type count as absent.
void readString(const nlohmann::json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) out = it->get<std::string>();
}

// Unlike fileRefHashMatches, a reference without a hash never matches here, and an unreadable file
// cannot match through two empty strings.
bool hashEquals(const FileRef& ref, const fs::path& file) {
    const std::string hash = fileContentHash(file);
    return !hash.empty() && hash == ref.hash;
}

}  // namespace

// Cutting the 64-byte digest differs from asking BLAKE2b for 32 bytes, because the output length
// enters the hash. Switching would make stored hashes stop matching.
std::string contentHash(const void* bytes, std::size_t length) {
    return "b2:" + veshamp::blake2b512Hex(bytes, length).substr(0, 64);
}

// The file is held in memory whole. An empty file still has a hash, that of zero bytes, so an
// empty result means the read was refused or failed.
std::string fileContentHash(const fs::path& file) {
    std::string bytes;
    if (!readFileLimited(file, bytes, kHashLimit)) return {};
    return contentHash(bytes.data(), bytes.size());
}

bool fileRefHashMatches(const FileRef& ref, const fs::path& file) {
    return ref.hash.empty() || fileContentHash(file) == ref.hash;
}

// Compares path text alone, so both paths must be in the same form. Below "/lib/IRs",
// "/lib/IRs/a/b.wav" gives "a/b.wav"; "/lib/x.wav" gives "../x.wav" and so an empty result.
std::string relativeInside(const fs::path& base, const fs::path& file) {
    try {
        const std::string rel = pathToUtf8(file.lexically_relative(base).generic_string());
        if (rel.empty() || rel == "." || rel.rfind("..", 0) == 0) return {};
        return rel;
    } catch (...) {
        return {};
    }
}

std::string libraryRelativePath(LibraryKind kind, const fs::path& file) {
    const fs::path folder = libraryKindFolder(kind);
    if (folder.empty()) return {};
    std::error_code ec;
    // Both sides are made canonical, so a library reached through a link still compares equal.
    const fs::path canonicalFile = fs::weakly_canonical(file, ec);
    if (ec) return {};
    const fs::path canonicalFolder = fs::weakly_canonical(folder, ec);
    if (ec) return {};
    return relativeInside(canonicalFolder, canonicalFile);
}

FileRef makeFileRef(LibraryKind kind, const fs::path& file, bool withHash) {
    FileRef ref;
    try {
        std::error_code ec;
        const fs::path absolute = fs::absolute(file, ec);
        ref.path = pathToUtf8(ec ? file : absolute.lexically_normal());
        ref.name = pathToUtf8(file.filename());
    } catch (...) {
        ref.path = file.string();
        ref.name = file.filename().string();
    }
    ref.rel = libraryRelativePath(kind, file);
    ref.size = sizeOf(file);
    if (withHash) ref.hash = fileContentHash(file);
    return ref;
}

nlohmann::json fileRefToJson(const FileRef& ref) {
    nlohmann::json out = nlohmann::json::object();
    out["hash"] = ref.hash;
    out["name"] = ref.name;
    out["path"] = ref.path;
    out["rel"] = ref.rel;
    out["size"] = ref.size;
    if (ref.sample_rate > 0.0) out["sample_rate"] = ref.sample_rate;
    if (ref.arbitrary_rate) out["arbitrary_rate"] = true;
    return out;
}

FileRef fileRefFromJson(const nlohmann::json& value) {
    FileRef ref;
    if (!value.is_object()) return ref;
    readString(value, "path", ref.path);
    readString(value, "rel", ref.rel);
    readString(value, "hash", ref.hash);
    readString(value, "name", ref.name);
    if (const auto it = value.find("size"); it != value.end() && it->is_number_integer()) {
        if (it->is_number_unsigned()) {
            // 9223372036854775808 would turn negative in the cast, so sizes past INT64_MAX become
            // -1, unknown.
            const auto u = it->get<std::uint64_t>();
            ref.size = u > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(u);
        } else {
            ref.size = it->get<std::int64_t>();
        }
    }
    if (const auto it = value.find("sample_rate"); it != value.end() && it->is_number())
        ref.sample_rate = it->get<double>();
    if (const auto it = value.find("arbitrary_rate"); it != value.end() && it->is_boolean())
        ref.arbitrary_rate = it->get<bool>();
    if (!isSafeRelativePath(ref.rel)) ref.rel.clear();
    return ref;
}

ResolvedFile resolveFileRef(LibraryKind kind, const FileRef& ref) {
    try {
        // Existence is enough at the stored path: size and hash are not compared, so a file edited
        // in place still resolves.
        if (!ref.path.empty() && isRegularFile(pathFromUtf8(ref.path))) return {ref.path, "path"};
    } catch (...) {
        // A stored path that is not valid UTF-8 names no file; search on.
    }
    const fs::path folder = libraryKindFolder(kind);
    if (folder.empty()) return {};

    try {
        if (!ref.rel.empty() && isSafeRelativePath(ref.rel)) {
            const fs::path candidate = folder / pathFromUtf8(ref.rel);
            if (isRegularFile(candidate)) {
                const std::int64_t size = sizeOf(candidate);
                // The size goes first because it is cheap, while the hash reads the whole
                // candidate.
                if ((ref.size < 0 || (size >= 0 && size == ref.size)) && fileRefHashMatches(ref, candidate))
                    return {pathToUtf8(candidate), "library"};
            }
        }
    } catch (...) {
    }

    std::vector<fs::path> byName;
    std::vector<fs::path> bySize;
    const std::string wantedName = lowerAscii(ref.name);
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    int seen = 0;
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (++seen > kWalkLimit) break;
        const fs::path entry = it->path();
        if (!isRegularFile(entry) || !hasKindExtension(kind, entry)) continue;
        std::string entryName;
        try {
            entryName = pathToUtf8(entry.filename());
        } catch (...) {
            continue;  // a name that is not UTF-8 cannot match
        }
        // A name match is kept whatever its size. Other files qualify only when both hash and size
        // are known, since equal size alone proves nothing.
        if (!ref.name.empty() && lowerAscii(entryName) == wantedName) {
            byName.push_back(entry);
        } else if (!ref.hash.empty() && ref.size >= 0 && sizeOf(entry) == ref.size) {
            bySize.push_back(entry);
        }
    }

    for (const auto& entry : byName) {
        const std::int64_t size = sizeOf(entry);
        if (!ref.hash.empty()) {
            if ((ref.size >= 0 && size != ref.size) || size < 0) continue;
            if (hashEquals(ref, entry)) return {pathToUtf8(entry), "name"};
        } else if (ref.size < 0 || size == ref.size) {
            return {pathToUtf8(entry), "name"};
        }
    }
    // Without a hash, a name match of another size is the last resort. For size 1000 and two files
    // "a.wav" of 900 and 1000 bytes, the loop above returns the second; were there only the
    // 900-byte one, it is returned here. With a hash, a differing file is never accepted.
    if (ref.hash.empty()) {
        if (!byName.empty()) return {pathToUtf8(byName.front()), "name"};
        return {};
    }
    for (const auto& entry : bySize)
        if (hashEquals(ref, entry)) return {pathToUtf8(entry), "hash"};
    return {};
}

}  // namespace OlvarenVesh
