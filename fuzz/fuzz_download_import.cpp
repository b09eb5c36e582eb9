// The import of a downloaded, dropped or chosen file: the first byte picks
// the file's extension (.nam, .wav, .zip or another) and how it came; the
// rest is the file. It lands in an empty library that is emptied after each
// input. The answer must be an object with "ok" and a "summary", nothing
// may be written outside the library, and the staged file is left alone.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_scratch.h"
#include "plugin/library/download_import.h"
#include "plugin/library/download_source.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path root = vesh::fuzz::scratchFolder("vesh-fuzz-download-import");
    fs::create_directories(root / "library");
    setenv("VESH_LIBRARY_DIR", (root / "library").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"Clean.nam", "Room.wav", "Pack.zip", "notes.txt"};
    static const char* const kHows[] = {"browser", "drop", "file"};
    const fs::path root = vesh::fuzz::scratchFolder("vesh-fuzz-download-import");
    const std::string name = kNames[data[0] % 4];
    const fs::path staged = root / "staging" / name;
    vesh::fuzz::writeBytes(staged, vesh::fuzz::textOf(data + 1, size - 1));
    OlvarenVesh::DownloadSource source{kHows[(data[0] >> 2) % 3], "", "", name};
    OlvarenVesh::ImportLimits limits;
    limits.maxZipEntries = 64;  // keeps one input quick; the rules are the same
    const nlohmann::json answer = OlvarenVesh::importDownloadedFile(staged, source, limits);
    if (!answer.is_object() || !answer.contains("ok") || !answer.contains("summary") || !answer["summary"].is_string()) {
        std::fprintf(stderr, "answer %s\n", answer.dump().substr(0, 300).c_str());
        std::abort();
    }
    for (const auto& entry : fs::directory_iterator(root)) {
        const auto leaf = entry.path().filename();
        if (leaf != "library" && leaf != "staging") {
            std::fprintf(stderr, "the import wrote %s outside the library\n", entry.path().c_str());
            std::abort();
        }
    }
    vesh::fuzz::emptyFolder(root / "library");
    vesh::fuzz::emptyFolder(root / "staging");
    return 0;
}
