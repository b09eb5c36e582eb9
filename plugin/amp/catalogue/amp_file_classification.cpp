/*
 * Sorts candidate files into amp package, amp model, capture or unusable, and puts dotted version
 * texts in order. classifyAmpFile goes by the extension: a .veshamp file is judged by its first
 * four bytes alone, while a .nam file is read under a size ceiling and handed to classifyNamModel,
 * which decides from the parsed JSON. Results leave through classified, which pairs the number
 * with its log line. compareDottedVersions stands apart and touches no file.
 */
#include "plugin/amp/catalogue/amp_file_classification.h"

#include <fstream>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "plugin/core/json_limits.h"

namespace OlvarenVesh {

namespace {

int classified(int result, std::string* text, std::string message) {
    if (text) *text = std::move(message);
    return result;
}

// Changes only the 26 ASCII capitals, whatever the locale, so bytes of multi-byte characters in an
// extension pass through as they are.
std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Reads at most kMaxNamFileBytes + 1 bytes, so an oversized file is noticed
// without ever holding more than the ceiling in memory.
bool readBounded(std::ifstream& in, std::string& content, uintmax_t expectedSize) {
    constexpr size_t kChunk = 1 << 20;
    content.clear();
    // The expected size is only a hint for the allocation. With 0, or a file that has grown since,
    // the loop still reads on up to the ceiling.
    content.reserve(static_cast<size_t>(std::min<uintmax_t>(expectedSize, kMaxNamFileBytes + 1)));
    // A file above the ceiling takes 256 chunks of 1 MiB, then want is 1, and the loop ends with
    // exactly kMaxNamFileBytes + 1 bytes for the caller to notice.
    while (content.size() <= kMaxNamFileBytes) {
        const size_t want = std::min<size_t>(kChunk, kMaxNamFileBytes + 1 - content.size());
        const size_t old = content.size();
        content.resize(old + want);
        in.read(content.data() + old, static_cast<std::streamsize>(want));
        // A short read leaves zero bytes behind the real ones; gcount cuts them off, so they never
        // reach the JSON parser.
        content.resize(old + static_cast<size_t>(in.gcount()));
        if (in.bad()) return false;
        if (in.eof()) break;
    }
    return true;
}

// The input size of a NAM config: the first layer's, else the config's own;
// only JSON integers count.
bool findInputSize(const nlohmann::json& config, nlohmann::json& size) {
    auto layers = config.find("layers");
    if (layers != config.end() && layers->is_array() && !layers->empty() &&
        layers->front().is_object()) {
        auto inLayer = layers->front().find("input_size");
        // A first layer whose size is missing or not an integer does not end the search; the
        // config's own value is tried next.
        if (inLayer != layers->front().end() && inLayer->is_number_integer()) {
            size = *inLayer;
            return true;
        }
    }
    auto own = config.find("input_size");
    if (own != config.end() && own->is_number_integer()) {
        size = *own;
        return true;
    }
    return false;
}

}  // namespace

int classifyNamModel(const std::string& document, std::string* text) {
    try {
        JsonRefusal refusal = JsonRefusal::none;
        const auto json = parseJsonLimited(document, &refusal);
        // Tested before the discarded check, so that nesting beyond the limit keeps its own
        // message instead of "invalid JSON".
        if (refusal == JsonRefusal::tooDeep)
            return classified(3, text, std::string("not a NAM model (") + kJsonTooDeepMessage + ")");
        if (json.is_discarded()) return classified(3, text, "not a NAM model (invalid JSON)");
        if (!json.is_object() || !json.contains("config"))
            return classified(3, text, "not a NAM model (no config)");

        // The vesh mark is looked for before the inputs are counted, because a marked amp model
        // may have several inputs and would otherwise be rejected below.
        auto metadata = json.find("metadata");
        if (metadata != json.end() && metadata->is_object()) {
            auto vesh = metadata->find("vesh");
            if (vesh != metadata->end() && vesh->is_object())
                return classified(1, text, "OlvarenVesh amp model (metadata.vesh)");
        }

        const auto& config = json.at("config");
        nlohmann::json size;
        if (config.is_object() && findInputSize(config, size)) {
            // The library stores signed and unsigned integers apart. Read as signed, a size of
            // 2^63 or more would turn negative and slip under the limit of 2.
            const bool multi = size.is_number_unsigned() ? size.get<uint64_t>() >= 2
                                                         : size.get<int64_t>() >= 2;
            if (multi) {
                const std::string count = size.is_number_unsigned()
                                              ? std::to_string(size.get<uint64_t>())
                                              : std::to_string(size.get<int64_t>());
                return classified(3, text,
                                  "multi-input NAM model (" + count +
                                      " inputs) without metadata.vesh: neither a OlvarenVesh "
                                      "amp nor a NAM capture -- rejected");
            }
        }
        // A config without a usable integer size also ends here, as does a size of 1 or less.
        return classified(2, text,
                          "NAM capture (single input): goes to the Captures browser, not the amp "
                          "list");
    } catch (...) {
        return classified(3, text, "not a NAM model (invalid JSON)");
    }
}

int classifyAmpFile(const std::filesystem::path& file, std::string* text) {
    try {
        const std::string extension = lowerAscii(file.extension().string());
        const std::string cannotOpen = "cannot open " + file.string();

        std::error_code ec;
        // Tested before opening, since on some platforms a stream opens on a directory and fails
        // only when it is read.
        if (std::filesystem::is_directory(file, ec)) return classified(3, text, cannotOpen);
        std::ifstream in(file, std::ios::binary);
        if (!in) return classified(3, text, cannotOpen);

        if (extension == ".veshamp") {
            char magic[4] = {};
            in.read(magic, sizeof magic);
            if (in.bad()) return classified(3, text, cannotOpen);
            // A file shorter than four bytes fails on the count. The view needs its explicit
            // length because magic has no terminator.
            if (in.gcount() != 4 || std::string_view(magic, 4) != "QAMP")
                return classified(3, text, "not a .veshamp package (bad magic)");
            return classified(0, text, "amp package");
        }

        if (extension == ".nam") {
            const std::string tooLarge = "NAM file larger than " +
                                         std::to_string(kMaxNamFileBytes) +
                                         " bytes: not read -- rejected";
            uintmax_t size = 0;
            if (std::filesystem::is_regular_file(file, ec)) {
                size = std::filesystem::file_size(file, ec);
                if (ec) size = 0;
                if (size > kMaxNamFileBytes) return classified(3, text, tooLarge);
            }
            std::string content;
            if (!readBounded(in, content, size)) return classified(3, text, cannotOpen);
            // The size test above covers only regular files and the moment it was taken; this one
            // goes by the bytes really read.
            if (content.size() > kMaxNamFileBytes) return classified(3, text, tooLarge);
            return classifyNamModel(content, text);
        }

        return classified(3, text, "unknown file type " + extension);
    } catch (...) {
        return classified(3, text, "cannot open " + file.string());
    }
}

int compareDottedVersions(std::string_view a, std::string_view b) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    // Reads the next part and moves past its dot; saturates instead of
    // wrapping, so an absurdly long part still orders as huge.
    auto nextPart = [](std::string_view& s) {
        uint64_t value = 0;
        size_t i = 0;
        for (; i < s.size() && s[i] != '.'; ++i) {
            // Characters other than digits are skipped rather than ending the part, so "v2" counts
            // as 2 and "3b1" as 31.
            if (s[i] < '0' || s[i] > '9') continue;
            const auto digit = static_cast<uint64_t>(s[i] - '0');
            // The limit is tested before multiplying, so the product cannot wrap. Once at kMax a
            // part stays there, and two such parts compare equal.
            value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        }
        s.remove_prefix(i < s.size() ? i + 1 : i);
        return value;
    };

    bool aDone = a.empty(), bDone = b.empty();
    // For "1.2" against "1.2.3" the first two rounds tie; in the third, a is done and gives 0,
    // which is below 3, so the result is -1.
    while (!aDone || !bDone) {
        const uint64_t x = aDone ? 0 : nextPart(a);
        const uint64_t y = bDone ? 0 : nextPart(b);
        if (x != y) return x < y ? -1 : 1;
        aDone = aDone || a.empty();
        bDone = bDone || b.empty();
    }
    return 0;
}

}  // namespace OlvarenVesh
