#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

typedef struct zip zip_t;

namespace OlvarenVesh {

// What the central directory says about one entry.
struct ZipEntryInfo {
    std::string name;                  // stored bytes, no conversion, at most kZipNameBytes
    std::uint64_t size = 0;            // declared unpacked size
    std::uint32_t externalAttributes = 0;
    bool folder = false;               // name ends in '/' or the DOS folder attribute is set
    bool encrypted = false;
    bool methodSupported = true;       // the reader can unpack its compression method
};

// Longer entry names are cut to this many bytes, as the archive readers the
// library was made for report them.
constexpr std::size_t kZipNameBytes = 511;

// A read-only ZIP archive, opened on bytes in memory or on a file. Never
// throws; a closed or failed reader has no entries.
class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The reader keeps the bytes for as long as it is open.
    bool openMemory(std::string bytes);
    bool openFile(const std::filesystem::path& file);
    void close();

    std::uint64_t entryCount() const;
    bool entryInfo(std::uint64_t index, ZipEntryInfo& info) const;

    // Unpacks the whole entry. Never inflates more than the declared size:
    // at most one byte past it is read, and that byte fails the extraction,
    // as does a shorter entry or a checksum mismatch.
    bool extract(std::uint64_t index, std::string& out) const;

private:
    zip_t* archive_ = nullptr;
    std::string bytes_;
};

}  // namespace OlvarenVesh
