// An IR folder's JSON files: pack.json (with its file-name template, which
// becomes a regular expression) and mics.json. The input is one JSON text,
// then a zero byte and text used both as file names (one per line) for the
// compiled template and as a template of its own.
// A pack it accepts, and a template accepted alone, must have one field
// per group of the expression.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_scratch.h"
#include "plugin/cab/packs/file_name_template.h"
#include "plugin/cab/packs/pack_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(vesh::fuzz::textOf(data, size));
    const std::size_t split = input.find('\0');
    const std::string text = input.substr(0, split);
    const std::string names = split == std::string::npos ? std::string() : input.substr(split + 1);

    const auto folder = vesh::fuzz::scratchFolder("vesh-fuzz-ir-pack");
    vesh::fuzz::writeBytes(folder / "pack.json", text);
    vesh::fuzz::writeBytes(folder / "mics.json", text);
    std::string message;
    (void)vesh::dsp::readMicList(folder / "mics.json", &message);
    vesh::dsp::CabPackManifest pack = vesh::dsp::readPackManifest(folder / "pack.json");
    if (!pack.error.empty()) return 0;
    if (pack.pattern.mark_count() != pack.fields.size()) {
        std::fprintf(stderr, "%zu groups for %zu fields\n", static_cast<std::size_t>(pack.pattern.mark_count()),
                     pack.fields.size());
        std::abort();
    }
    // File names of the folder, one per line.
    std::size_t begin = 0;
    while (begin <= names.size()) {
        const std::size_t end = std::min(names.find('\n', begin), names.size());
        std::smatch match;
        const std::string name = names.substr(begin, end - begin);
        (void)std::regex_match(name, match, pack.pattern);
        begin = end + 1;
    }
    // The template alone, with the unit spelled as the pack wants.
    std::string expression, error;
    std::vector<std::string> fields;
    if (!vesh::dsp::fileNameExpression(names, pack.unit, expression, fields, error)) return 0;
    try {
        const std::regex compiled(expression, std::regex::ECMAScript | std::regex::icase);
        if (compiled.mark_count() != fields.size()) {
            std::fprintf(stderr, "template \"%s\": %zu groups for %zu fields\n", names.c_str(),
                         static_cast<std::size_t>(compiled.mark_count()), fields.size());
            std::abort();
        }
    } catch (const std::regex_error&) {
        std::fprintf(stderr, "template \"%s\" accepted, but its expression does not compile\n", names.c_str());
        std::abort();
    }
    return 0;
}
