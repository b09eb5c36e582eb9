/*
 * Walks the bytes of a processor state in the order they are stored: magic, version, the head
 * texts that version has, then the parameter values. One cursor carries the position through all
 * the steps, so each part must be consumed before the next can be found. A fault in the head
 * returns at once with an error, while too few values gives only a warning.
 */
#include "tools/vesh-render/state_file_check.h"

#include <cstdint>

#include "plugin/state/state_stream_layout.h"

namespace vesh::render {

namespace {

using namespace OlvarenVesh;

struct Cursor {
    const std::vector<char>& bytes;
    std::size_t at = 0;

    // Relies on at never passing the end, as the unsigned subtraction would wrap; both places that
    // advance it check left() first.
    std::size_t left() const { return bytes.size() - at; }
    bool int32(std::int32_t& v) {
        if (left() < 4) return false;
        std::uint32_t u = 0;
        // Lowest byte first: 00 02 00 00 gives 512. The unsigned char cast stops bytes from 0x80
        // up sign-extending over the others.
        for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        v = static_cast<std::int32_t>(u);
        at += 4;
        return true;
    }
};

// The four characters of a magic, the first most significant, as a state
// stores it (little-endian), shown printable.
std::string shown(const std::vector<char>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    return out;
}

}  // namespace

StateFileCheck checkStateFile(const std::vector<char>& bytes) {
    StateFileCheck check;
    Cursor c{bytes};
    std::int32_t magic = 0, version = 0;
    if (!c.int32(magic) || magic != kStateMagic) {
        check.error = "not a state of this plug-in: it starts with \"" + shown(bytes) + "\", a state with \"1RVO\"";
        return check;
    }
    if (!c.int32(version)) {
        check.error = "the state ends before its version";
        return check;
    }
    const std::int32_t v = stateLayoutVersion(version);
    for (const StateHeadTextLayout& t : kStateHeadTexts) {
        // A text newer than the state's layout takes no bytes, not even a count.
        if (v < t.since) continue;
        std::int32_t count = 0;
        if (!c.int32(count)) {
            check.error = std::string("the state (version ") + std::to_string(version) + ") ends before its " + t.what;
            return check;
        }
        // A negative count turns huge here, -1 into 4294967295, instead of passing as small.
        const auto n = static_cast<std::uint32_t>(count);
        if (n > t.limit) {
            check.error = std::string("the state's ") + t.what + " claims " + std::to_string(n) +
                          " bytes, more than the " + std::to_string(t.limit) + " a state may hold";
            return check;
        }
        if (c.left() < n) {
            check.error = std::string("the state ends inside its ") + t.what + " (" + std::to_string(c.left()) +
                          " of " + std::to_string(n) + " bytes)";
            return check;
        }
        c.at += n;
    }
    const int values = processorStateValueCount(v);
    // Whole values only: 10 bytes left count as 2.
    const std::size_t held = c.left() / 4;
    if (held < static_cast<std::size_t>(values))
        check.warning = "the state ends after " + std::to_string(held) + " of its " + std::to_string(values) +
                        " parameter values; the others keep their defaults";
    return check;
}

}  // namespace vesh::render
