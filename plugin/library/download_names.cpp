/*
 * Turns names from download headers, URLs and zip entries into names that can be used as files.
 * fileNameFromContentDisposition picks a name out of a header, splitZipEntryPath cuts an entry
 * path into parts and refuses unsafe ones, and sanitizeFileName makes a single part fit for the
 * file system. The functions share no state and work on bytes; repairUtf8 and truncateUtf8 keep
 * multi-byte characters whole.
 */
#include "plugin/library/download_names.h"

#include <algorithm>
#include <array>

#include "plugin/library/library_paths.h"
#include "plugin/core/utf8_text.h"

namespace OlvarenVesh {

namespace {

constexpr std::size_t kMaxEntryNameBytes = 1024;
// Counts the dot. A longer "extension" is treated as part of the name and may be cut off with it.
constexpr std::size_t kMaxKeptExtensionBytes = 12;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::string_view valueToSemicolon(std::string_view header, std::size_t start) {
    const std::size_t end = header.find(';', start);
    return header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// RFC 5987 form: charset'language'percent-encoded; empty when unusable.
std::string extendedFileName(std::string_view header, const std::string& lower) {
    // The search runs on the lower-case copy and the value is read from the header, so both must
    // have the same byte positions.
    const std::size_t at = lower.find("filename*=");
    if (at == std::string::npos) return {};
    std::string value = trimSpace(valueToSemicolon(header, at + 10));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::size_t first = value.find('\'');
    if (first == std::string::npos) return {};
    const std::size_t second = value.find('\'', first + 1);
    if (second == std::string::npos) return {};
    const std::string charset = lowerAscii(std::string_view(value).substr(0, first));
    const std::string decoded = percentDecode(std::string_view(value).substr(second + 1), false);
    std::string name;
    if (charset == "iso-8859-1") {
        for (const char ch : decoded) {
            const auto byte = static_cast<unsigned char>(ch);
            if (byte < 0x80) {
                name += ch;
            } else {
                // Latin-1 codes equal the Unicode code points, so two UTF-8 bytes are enough: 0xE9
                // becomes 0xC3 0xA9.
                name += static_cast<char>(0xC0 | (byte >> 6));
                name += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    } else {
        // Bytes in any other charset stay as they are; sanitizeFileName later replaces what is not
        // valid UTF-8.
        name = decoded;
    }
    if (trimSpace(name).empty()) return {};
    return lastPathPart(name);
}

bool isReservedDeviceName(std::string_view name) {
    static constexpr std::array<std::string_view, 24> kReserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
        "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // Windows reserves these names with an extension too, so only the text before the first dot
    // counts, without trailing blanks: "nul.tar.gz" gives "NUL" and "com1 .txt" gives "COM1".
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto reserved : kReserved)
        if (base == reserved) return true;
    return false;
}

}  // namespace

std::string lastPathPart(std::string_view text) {
    const std::size_t cut = text.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

std::string lowerExtensionOf(std::string_view name) {
    const std::string last = lastPathPart(name);
    const std::size_t dot = last.rfind('.');
    // A leading dot starts a name, not an extension: ".nam" gives "", "a.NAM" gives ".nam".
    if (dot == std::string::npos || dot == 0) return {};
    return lowerAscii(std::string_view(last).substr(dot));
}

std::string percentDecode(std::string_view text, bool plusAsBlank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two more characters; an incomplete or non-hex escape such as "%4" or "%zz" stays
        // as written. Decoded output is not read again, so "%2541" ends as "%41".
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += (plusAsBlank && c == '+') ? ' ' : c;
    }
    return out;
}

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            // Replaces a single byte and tries again at the next, so a valid character right after
            // a bad byte survives.
            out += '_';
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string truncateUtf8(std::string_view text, std::size_t n) {
    // Past this test text[n] exists. The loop steps back while the first byte cut off is a
    // continuation byte: "aé" (61 C3 A9) with n = 2 gives "a", not half a character.
    if (n >= text.size()) return std::string(text);
    while (n > 0 && isContinuation(static_cast<unsigned char>(text[n]))) --n;
    return std::string(text.substr(0, n));
}

// Windows drops blanks and dots at the end of a name, so two different names could meet in one
// file. Leading dots stay.
void trimNameEnds(std::string& name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    const std::size_t first = name.find_first_not_of(' ');
    name.erase(0, first == std::string::npos ? name.size() : first);
}

std::string trimSpace(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string fileNameFromContentDisposition(std::string_view header) {
    const std::string lower = lowerAscii(header);
    // The extended form wins when both are present; if it is unusable, the plain parameter is
    // used.
    if (std::string extended = extendedFileName(header, lower); !extended.empty()) return extended;

    std::size_t at = 0;
    for (;; ++at) {
        at = lower.find("filename=", at);
        if (at == std::string::npos) return {};
        // Skips a match inside a longer word: in "myfilename=a; filename=b" the value is "b".
        if (at == 0 || !isAsciiAlnum(lower[at - 1])) break;
    }
    const std::size_t start = at + 9;
    std::string value;
    if (start < header.size() && header[start] == '"') {
        for (std::size_t i = start + 1; i < header.size() && header[i] != '"'; ++i) {
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value.
            if (header[i] == '\\' && i + 1 < header.size()) ++i;
            value += header[i];
        }
    } else {
        value = trimSpace(valueToSemicolon(header, start));
    }
    return lastPathPart(trimSpace(value));
}

std::string sanitizeFileName(std::string_view raw, const std::string& fallback) {
    // Comes first, so that the later cutting sees valid sequences. The replacements below touch
    // ASCII bytes only and leave multi-byte characters intact.
    std::string name = repairUtf8(raw);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            c = '_';
    }
    trimNameEnds(name);
    if (name.size() > kMaxLibraryNameBytes) {
        std::string extension = lowerExtensionOf(name);
        if (extension.size() > kMaxKeptExtensionBytes) extension.clear();
        // Taken from the name itself, which keeps the extension's original case.
        const std::string kept = name.substr(name.size() - extension.size());
        std::string stem = truncateUtf8(std::string_view(name).substr(0, name.size() - kept.size()),
                                        kMaxLibraryNameBytes - kept.size());
        // The cut can leave a blank or dot right before the extension.
        trimNameEnds(stem);
        name = stem + kept;
    }
    if (!name.empty() && name.front() == '.') name.front() = '_';
    // Tested after trimming, which can uncover a device name: "nul." becomes "nul" and then
    // "_nul".
    if (!name.empty() && isReservedDeviceName(name)) name.insert(name.begin(), '_');
    return name.empty() ? fallback : name;
}

bool splitZipEntryPath(std::string_view entryName, std::vector<std::string>& parts) {
    parts.clear();
    std::string name(entryName);
    for (char& c : name)
        if (c == '\\') c = '/';
    // Refuses absolute paths, and drive letters through the ':'. Backslashes were turned into '/'
    // before, so "\\server" counts as absolute too.
    if (name.empty() || name.size() > kMaxEntryNameBytes || name.front() == '/' ||
        name.find(':') != std::string::npos)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;

    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // Parts made of nothing but dots and blanks, such as ".." or ".. ", refuse the path rather
        // than being resolved; a plain "." was skipped above.
        std::string tidied = part;
        while (!tidied.empty() && (tidied.back() == '.' || tidied.back() == ' ')) tidied.pop_back();
        if (tidied.empty()) {
            parts.clear();
            return false;
        }
        // Stored untrimmed; the caller cleans the parts with sanitizeFileName.
        parts.push_back(std::move(part));
    }
    return !parts.empty();
}

}  // namespace OlvarenVesh
