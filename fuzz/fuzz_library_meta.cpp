// library.json: the bytes as the file, read as the library does, queried for
// an item, then edited once (a favourite set), which must leave a document
// that reads back as an object with "items" and "recent".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_scratch.h"
#include "plugin/library/library_folders.h"
#include "plugin/library/library_meta.h"
#include "plugin/library/library_meta_store.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path root = vesh::fuzz::scratchFolder("vesh-fuzz-library-meta");
    fs::create_directories(root / "library");
    setenv("VESH_LIBRARY_DIR", (root / "library").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path library = vesh::fuzz::scratchFolder("vesh-fuzz-library-meta") / "library";
    vesh::fuzz::emptyFolder(library);
    vesh::fuzz::writeBytes(OlvarenVesh::libraryMetaPath(), vesh::fuzz::textOf(data, size));
    nlohmann::json document;
    {
        std::lock_guard<std::mutex> lock(OlvarenVesh::libraryMutex());
        document = OlvarenVesh::readLibraryMeta();
    }
    (void)OlvarenVesh::itemMetaFromDoc(document, OlvarenVesh::kLibraryCaptures, "amp/a.nam");
    (void)OlvarenVesh::libraryItemMeta(OlvarenVesh::kLibraryIrs, "cab/a.wav");
    if (!OlvarenVesh::setLibraryFavorite(OlvarenVesh::kLibraryCaptures, "amp/a.nam", true)) return 0;
    std::lock_guard<std::mutex> lock(OlvarenVesh::libraryMutex());
    const nlohmann::json after = OlvarenVesh::readLibraryMeta();
    if (!after.is_object() || !after.contains("items") || !after["items"].is_object() || !after.contains("recent") ||
        !after["recent"].is_array()) {
        std::fprintf(stderr, "an edit left %s\n", after.dump().c_str());
        std::abort();
    }
    return 0;
}
