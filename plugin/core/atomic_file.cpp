/*
 * Writes files through a temporary one, so that the final name appears only once the content is
 * complete. Both staged writers share the same steps: check the input, create the folder, clear
 * old temporaries, write, rename. They differ in the rename, which either replaces the target or
 * refuses to. Exceptions end as a failure result in both.
 */
#include "plugin/core/atomic_file.h"

#include <fstream>
#include <string>
#include <system_error>

#include "platform/file_replace.h"

namespace OlvarenVesh {

bool writeWholeFile(const std::filesystem::path& file, const void* bytes, std::size_t length) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (length > 0) out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    out.flush();
    // Buffered bytes may fail to reach the file only at the flush or close, so the stream is
    // tested after both.
    out.close();
    return !out.fail();
}

bool writeFileAtomically(const std::filesystem::path& file, const void* bytes, std::size_t length) {
    try {
        // Null bytes are allowed with length 0, which writes an empty file.
        if (file.empty() || (length > 0 && bytes == nullptr)) return false;
        std::error_code ignored;
        // An error here needs no check of its own: without the folder, opening the temporary file
        // fails next.
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
        vesh::platform::removeStaleTemporaries(file.parent_path());

        const auto temp = vesh::platform::uniqueTemporaryPath(file);
        if (!writeWholeFile(temp, bytes, length)) {
            std::filesystem::remove(temp, ignored);
            return false;
        }
        std::string message;
        if (!vesh::platform::replaceFile(temp, file, message)) {
            std::filesystem::remove(temp, ignored);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

NewFileWrite writeNewFile(const std::filesystem::path& file, const void* bytes, std::size_t length,
                          const std::filesystem::path& temp) {
    try {
        if (file.empty() || (length > 0 && bytes == nullptr)) return NewFileWrite::failed;
        std::error_code ignored;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
        vesh::platform::removeStaleTemporaries(file.parent_path());

        // A name given by the caller is used as it is, so a file already there is truncated.
        const auto staged = temp.empty() ? vesh::platform::uniqueTemporaryPath(file) : temp;
        if (!writeWholeFile(staged, bytes, length)) {
            std::filesystem::remove(staged, ignored);
            return NewFileWrite::failed;
        }
        bool existed = false;
        std::string message;
        // The rename itself finds out whether the target exists. A separate test beforehand would
        // leave a gap in which another writer could create the file.
        if (!vesh::platform::renameNoReplace(staged, file, existed, message)) {
            std::filesystem::remove(staged, ignored);
            return existed ? NewFileWrite::exists : NewFileWrite::failed;
        }
        return NewFileWrite::written;
    } catch (...) {
        return NewFileWrite::failed;
    }
}

}  // namespace OlvarenVesh
