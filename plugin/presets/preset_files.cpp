/*
 * Reads preset text with a size limit, writes it atomically, and turns a document into that text;
 * file errors come back as false.
 */
#include "plugin/presets/preset_files.h"

#include <array>
#include <fstream>
#include <system_error>

#include "plugin/core/atomic_file.h"

namespace OlvarenVesh {

bool readFileText(const std::filesystem::path& file, std::string& text) {
    try {
        std::error_code ec;
        // A folder can be opened as a stream on some platforms, so it is ruled out first.
        if (std::filesystem::is_directory(file, ec)) return false;
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        std::string content;
        std::array<char, 64 * 1024> chunk;
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            // Tested before appending, so content never grows past the limit; a file of exactly
            // that size is accepted.
            if (content.size() + got > kMaxPresetFileBytes) return false;
            content.append(chunk.data(), got);
        }
        // The last, short read also sets the fail and end flags, so only bad() marks a real read
        // error here.
        if (in.bad()) return false;
        text = std::move(content);
        return true;
    } catch (...) {
        return false;
    }
}

bool writePresetFile(const std::filesystem::path& file, const std::string& text, std::string* error) {
    if (writeFileAtomically(file, text.data(), text.size())) return true;
    // The message shows the name as it is; a byte sequence that is not UTF-8
    // is replaced by whoever turns the message into JSON.
    if (error) *error = "cannot write " + file.native();
    return false;
}

std::string presetFileText(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace OlvarenVesh
