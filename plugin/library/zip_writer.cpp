#include "plugin/library/zip_writer.h"

#include <cstdlib>
#include <cstring>

#include <zip.h>

namespace OlvarenVesh {

ZipWriter::~ZipWriter() { discard(); }

void ZipWriter::discard() {
    if (archive_) zip_discard(archive_);
    if (target_) zip_source_free(target_);
    archive_ = nullptr;
    target_ = nullptr;
}

bool ZipWriter::open() {
    discard();
    zip_error_t error;
    zip_error_init(&error);
    target_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target_) {
        // The archive releases its source when it closes; the bytes are read
        // from the source after that, so keep one reference here.
        zip_source_keep(target_);
        archive_ = zip_open_from_source(target_, ZIP_TRUNCATE, &error);
        if (!archive_) zip_source_free(target_);
    }
    zip_error_fini(&error);
    if (!archive_) discard();
    return archive_ != nullptr;
}

bool ZipWriter::add(const std::string& name, std::string_view bytes) {
    if (!archive_ || name.empty() || name.find('\0') != std::string::npos) return false;
    // The source owns a copy, so the caller's buffer may go before `finish`.
    // libzip keeps no buffer of an empty entry, so it gets none.
    void* copy = nullptr;
    if (!bytes.empty()) {
        copy = std::malloc(bytes.size());
        if (!copy) return false;
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    zip_source_t* entry = zip_source_buffer(archive_, copy, bytes.size(), copy ? 1 : 0);
    if (!entry) {
        std::free(copy);
        return false;
    }
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), entry, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(entry);
        return false;
    }
    return zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) == 0;
}

bool ZipWriter::finish(std::string& archive) {
    if (!archive_) return false;
    if (zip_close(archive_) != 0) {
        discard();
        return false;
    }
    archive_ = nullptr;
    bool ok = false;
    zip_stat_t st;
    zip_stat_init(&st);
    try {
        if (zip_source_stat(target_, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(target_) == 0) {
            std::string bytes(static_cast<std::size_t>(st.size), '\0');
            ok = zip_source_read(target_, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size);
            zip_source_close(target_);
            if (ok) archive = std::move(bytes);
        }
    } catch (...) {
        ok = false;
    }
    discard();
    return ok;
}

}  // namespace OlvarenVesh
