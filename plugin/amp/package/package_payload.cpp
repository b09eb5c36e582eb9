/*
 * Opens a ZIP payload held in memory and copies single entries out of it under size limits. The
 * class keeps the libzip handle and a running total of inflated bytes, and its lookups turn a name
 * into an entry index. extractPayloadFile is a friend because it reads through that handle and
 * adds to that total. Opening again drops the old handle and restarts the total.
 */
#include "plugin/amp/package/package_payload.h"

#include <array>
#include <memory>

#include <zip.h>

#include "plugin/amp/package/secure_wipe.h"

namespace OlvarenVesh::veshamp {

namespace {

// The text belongs to the error object, so it is copied before zip_error_fini releases it.
std::string codeText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

constexpr std::size_t kChunkBytes = 65536;

}  // namespace

PayloadArchive::~PayloadArchive() { close(); }

bool PayloadArchive::open(const uint8_t* data, std::size_t size, std::string* message) {
    close();
    inflated_ = 0;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A successful open hands the source to the archive, so it is freed here only when opening
        // failed.
        if (!archive_) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!archive_) {
        if (message) *message = "payload is not a valid ZIP archive";
        return false;
    }
    return true;
}

void PayloadArchive::close() {
    // zip_discard closes without writing anything. Setting the pointer to null lets the destructor
    // run after an explicit close.
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
}

long long PayloadArchive::locate(const std::string& name) const {
    // A NUL inside the name would silently shorten the lookup to another entry.
    if (!archive_ || name.find('\0') != std::string::npos) return -1;
    return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
}

bool PayloadArchive::hasEntry(const std::string& name) const { return locate(name) >= 0; }

bool PayloadArchive::declaredSize(const std::string& name, uint64_t& size) const {
    const long long index = locate(name);
    zip_stat_t st;
    zip_stat_init(&st);
    // The index is tested first, since a closed archive also gives -1 and its null handle must not
    // reach libzip.
    if (index < 0 || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return false;
    size = st.size;
    return true;
}

std::string inflatedTotalMessage() {
    return "payload: entries inflate to more than " + std::to_string(kMaxPayloadInflatedBytes) +
           " bytes in total";
}

bool extractPayloadFile(PayloadArchive& archive, const std::string& name, std::string& out,
                        std::string* message) {
    auto fail = [&](std::string text) {
        if (message) *message = std::move(text);
        return false;
    };
    const long long index = archive.locate(name);
    if (index < 0) return fail("payload is missing " + name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return fail("payload: cannot read " + name);
    if (st.size > kMaxPayloadEntryBytes) return fail("payload: " + name + " is too large");
    // The total grows only after this test, so it stays within the cap and the subtraction cannot
    // wrap. With 1,000,000,000 bytes counted, an entry may still declare 73,741,824.
    if (st.size > kMaxPayloadInflatedBytes - archive.inflated_) return fail(inflatedTotalMessage());

    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        return fail("payload: cannot extract " + name + " (" + zip_strerror(archive.archive_) + ")");

    const uint64_t declared = st.size;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(declared));   // no regrowth: no stray copies left behind
    auto chunk = std::make_unique<std::array<uint8_t, kChunkBytes>>();
    std::string error;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), chunk->data(), chunk->size());
        if (n < 0) {
            error = zip_file_strerror(file.get());
            break;
        }
        if (n == 0) break;
        // Tested before appending, so bytes never outgrows its reservation. With 100 declared and
        // 90 held, a read of 11 is refused.
        if (static_cast<uint64_t>(n) > declared - bytes.size()) {
            error = codeText(ZIP_ER_INCONS);   // inflates past its directory record
            break;
        }
        bytes.append(reinterpret_cast<const char*>(chunk->data()), static_cast<std::size_t>(n));
    }
    // Covers the opposite case, an entry that ends before its declared size.
    if (error.empty() && bytes.size() != declared) error = codeText(ZIP_ER_INCONS);
    // Runs after success and failure alike, because the chunk still holds entry data; the partial
    // copy is wiped only on failure.
    secureWipe(chunk->data(), chunk->size());
    if (!error.empty()) {
        secureWipe(bytes.data(), bytes.size());
        return fail("payload: cannot extract " + name + " (" + error + ")");
    }
    // A failed entry is not counted, and it leaves out unchanged.
    archive.inflated_ += declared;
    out = std::move(bytes);
    return true;
}

}  // namespace OlvarenVesh::veshamp
