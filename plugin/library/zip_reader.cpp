/*
 * Opens ZIP archives through libzip, from bytes in memory or from a file, and describes or unpacks
 * their entries. Both ways of opening close the previous archive first and leave one handle, null
 * while the reader is closed or after a failed open. Counting, describing and unpacking all rest
 * on that handle, and unpacking asks for the description first, so an entry that cannot be
 * described is not unpacked either.
 */
#include "plugin/library/zip_reader.h"

#include <memory>
#include <utility>

#include <zip.h>

namespace OlvarenVesh {

namespace {

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr std::uint32_t kDosFolderAttribute = 0x10;

}  // namespace

ZipReader::~ZipReader() { close(); }

void ZipReader::close() {
    // The archive goes before the bytes, because an archive opened from memory reads straight out
    // of bytes_.
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
    std::string().swap(bytes_);
}

bool ZipReader::openMemory(std::string bytes) {
    close();
    bytes_ = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer ours to free: libzip only points into bytes_, which must stay
    // unchanged while the archive is open.
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    if (source) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A successful open takes over the source; after a failed one it is still ours to free.
        if (!archive_) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!archive_) std::string().swap(bytes_);
    return archive_ != nullptr;
}

bool ZipReader::openFile(const std::filesystem::path& file) {
    close();
    int error = 0;
    archive_ = zip_open(file.c_str(), ZIP_RDONLY, &error);
    return archive_ != nullptr;
}

std::uint64_t ZipReader::entryCount() const {
    if (!archive_) return 0;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

bool ZipReader::entryInfo(std::uint64_t index, ZipEntryInfo& info) const {
    if (!archive_ || index >= entryCount()) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry without a stated size is refused, since extract sizes its buffer and its final
    // check by it.
    if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (!name || zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) != 0) return false;

    info.name = name;
    if (info.name.size() > kZipNameBytes) info.name.resize(kZipNameBytes);
    info.size = st.size;
    info.externalAttributes = attributes;
    info.folder = (!info.name.empty() && info.name.back() == '/') || (attributes & kDosFolderAttribute) != 0;
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    info.methodSupported = !(st.valid & ZIP_STAT_COMP_METHOD) || zip_compression_method_supported(st.comp_method, 0);
    return true;
}

bool ZipReader::extract(std::uint64_t index, std::string& out) const {
    try {
        ZipEntryInfo info;
        if (!entryInfo(index, info) || info.encrypted || !info.methodSupported) return false;
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, index, 0));
        if (!file) return false;
        // One byte of room past the declared size tells a longer entry apart.
        const std::uint64_t room = info.size + 1;
        std::string bytes(static_cast<std::size_t>(room), '\0');
        std::uint64_t got = 0;
        // For a declared size of 10, room is 11: a matching entry stops at 10 on the zero return,
        // while got reaching 11 means the entry is longer.
        while (got < room) {
            const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, room - got);
            if (n < 0) return false;
            if (n == 0) break;
            got += static_cast<std::uint64_t>(n);
        }
        if (got != info.size) return false;
        bytes.resize(static_cast<std::size_t>(got));
        // The caller's string is replaced only here, so a failed extraction leaves it as it was.
        out = std::move(bytes);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace OlvarenVesh
