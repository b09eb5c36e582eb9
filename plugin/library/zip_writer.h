#pragma once

#include <string>
#include <string_view>

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace OlvarenVesh {

// A ZIP archive built in memory; every entry is deflated at level 9. Never
// throws. Entries keep their own copy of the bytes until `finish`.
class ZipWriter {
public:
    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool open();
    bool add(const std::string& name, std::string_view bytes);
    // Writes the central directory and hands over the archive's bytes; the
    // writer is closed afterwards whatever the outcome.
    bool finish(std::string& archive);

private:
    void discard();

    zip_t* archive_ = nullptr;
    zip_source_t* target_ = nullptr;
};

}  // namespace OlvarenVesh
