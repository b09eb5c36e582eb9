// The library's ZIP import (an archive the user picks): the bytes as the
// archive, imported into an empty library folder that is emptied again after
// each input. Whatever the archive holds, nothing may land outside the
// library folder, and the answer is an object with "ok".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_scratch.h"
#include "plugin/library/library_zip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path root = vesh::fuzz::scratchFolder("vesh-fuzz-library-zip");
    fs::create_directories(root / "library");
    setenv("VESH_LIBRARY_DIR", (root / "library").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path root = vesh::fuzz::scratchFolder("vesh-fuzz-library-zip");
    const fs::path archive = root / "import.zip";
    vesh::fuzz::writeBytes(archive, vesh::fuzz::textOf(data, size));
    const nlohmann::json answer = OlvarenVesh::importLibraryZip(archive);
    if (!answer.is_object() || !answer.contains("ok")) {
        std::fprintf(stderr, "an answer without \"ok\": %s\n", answer.dump().c_str());
        std::abort();
    }
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename() != "library" && entry.path().filename() != "import.zip") {
            std::fprintf(stderr, "the import wrote %s outside the library\n", entry.path().c_str());
            std::abort();
        }
    vesh::fuzz::emptyFolder(root / "library");
    return 0;
}
