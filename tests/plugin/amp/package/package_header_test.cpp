/*
 * Checks parseHeader and readPackageHeader against byte buffers built by hand, so the expected
 * layout is spelled out here. The builders stack: a 16-byte little-endian prefix, then JSON text
 * whose size goes into that prefix, then a JSON object that a test edits before it is serialised.
 * Refusal tests run tables of such buffers through one helper and compare the exact message, which
 * also pins the order of several checks. The JSON refusals start from well-formed objects and
 * change one thing each.
 */
#include "plugin/amp/package/package_header.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace OlvarenVesh::veshamp {
namespace {

using nlohmann::json;

// Lays out the magic at 0, version at 4, flags at 6, length at 8 and reserved at 12, low byte
// first. Version 256 becomes the bytes 00 01, which catches a reader that looks at the first
// version byte alone. The magic must have at least four characters; its terminating null is left
// out.
std::vector<uint8_t> fixedHeader(const char* magic, unsigned version, unsigned flags, uint32_t length,
                                 uint32_t reserved = 0) {
    std::vector<uint8_t> b(magic, magic + 4);
    b.push_back(uint8_t(version));
    b.push_back(uint8_t(version >> 8));
    b.push_back(uint8_t(flags));
    b.push_back(uint8_t(flags >> 8));
    // Reserved 1u << 24 ends up as a 1 in byte 15 alone, so that case needs the whole field to be
    // tested.
    for (uint32_t v : {length, reserved})
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

// The length field is taken from the text itself, so prefix and JSON agree on it. No payload or
// signature block follows, which parseHeader does not demand.
std::vector<uint8_t> withJson(unsigned flags, const std::string& text) {
    auto b = fixedHeader("QAMP", 1, flags, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Goes with flags 1. The digest has the right form but is not computed from any data, and
// payload.bytes claims 100 bytes that do not follow; header parsing checks neither.
json unsignedHeader() {
    return {{"package_id", "com.example.amp"}, {"version", "1.2.0"}, {"display_name", "Example Amp"},
            {"vendor", "Example"}, {"kind", "community"}, {"engine_min", "1.0"}, {"created", "today"},
            {"payload", {{"bytes", 100}, {"blake2b", std::string(128, 'a')}}}};
}

// Goes with flags 0, where a signature entry is required; with flags 1 the same entry would be
// refused.
json signedHeader() {
    json h = unsignedHeader();
    h["kind"] = "official";
    h["signature"] = {{"alg", "ed25519"}, {"key_id", "olvaren-2024"}};
    return h;
}

std::string parseError(const std::vector<uint8_t>& bytes) {
    PackageHeader h;
    std::string message;
    // The expectation is not fatal, so input that is wrongly accepted is reported here and the
    // caller's comparison still runs.
    EXPECT_FALSE(parseHeader(bytes.data(), bytes.size(), h, nullptr, &message));
    return message;
}

TEST(PackageHeader, RefusesBrokenFixedHeaders) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    auto fifteen = fixedHeader("QAMP", 1, 0, 10);
    fifteen.pop_back();
    // The cases with length 10 and a full prefix carry no JSON, so magic, version, flags and
    // reserved must be judged before the missing bytes are noticed. The last rows mark the limit:
    // 1048577 is out of range, while 1048576 is allowed and fails only because nothing follows the
    // 16 bytes.
    const Case cases[] = {
        {"15 bytes", fifteen, "truncated: shorter than the 16-byte fixed header"},
        {"empty", {}, "truncated: shorter than the 16-byte fixed header"},
        {"magic", fixedHeader("QAMQ", 1, 0, 10), "not a .veshamp package (bad magic)"},
        {"version 2", fixedHeader("QAMP", 2, 0, 10), "unsupported .veshamp format version 2 (this build reads 1)"},
        {"version 256", fixedHeader("QAMP", 256, 0, 10), "unsupported .veshamp format version 256 (this build reads 1)"},
        {"flags 2", fixedHeader("QAMP", 1, 2, 10), "unknown header flags"},
        {"flags 3", fixedHeader("QAMP", 1, 3, 10), "unknown header flags"},
        {"flags high bit", fixedHeader("QAMP", 1, 0x8000, 10), "unknown header flags"},
        {"reserved", fixedHeader("QAMP", 1, 0, 10, 1u << 24), "reserved header field is not zero"},
        {"length 0", fixedHeader("QAMP", 1, 0, 0), "header length out of range"},
        {"length over 1 MiB", fixedHeader("QAMP", 1, 0, 1048577), "header length out of range"},
        {"length 10 in 16 bytes", fixedHeader("QAMP", 1, 0, 10), "truncated: header incomplete"},
        {"length 1 MiB in 16 bytes", fixedHeader("QAMP", 1, 1, 1048576), "truncated: header incomplete"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseError(c.bytes), c.message) << c.name;
}

TEST(PackageHeader, RefusesBrokenHeaderJson) {
    using Edit = std::function<void(json&)>;
    struct Case {
        const char* name;
        bool signedPackage;
        Edit edit;
        std::string message;
    };
    const std::string needSignature = R"(header: signed packages need a signature entry {"alg": "ed25519", "key_id"})";
    // For version and payload.bytes, a value of the wrong type is treated like an absent one: the
    // number 2 is quoted as "", and 100.0, -100 and "100" count as missing, not as out of range.
    // The range message needs a non-negative integer, as with 0 and 1073741825, one more than 1
    // GiB. Engine versions compare by number, so 1.0.1 and 2 are both newer than 1.0.
    const Case cases[] = {
        {"array", false, [](json& h) { h = json::array(); }, "header: not a JSON object"},
        {"package id", false, [](json& h) { h["package_id"] = "amp"; }, R"(header: package_id "amp" is not a reverse-DNS id)"},
        {"version", false, [](json& h) { h["version"] = 2; }, R"(header: version "" is not dotted numbers)"},
        {"display name", false, [](json& h) { h["display_name"] = ""; }, "header: display_name missing"},
        {"kind case", false, [](json& h) { h["kind"] = "Official"; },
         R"(header: kind must be official, community or dev (got "Official"))"},
        {"no engine_min", false, [](json& h) { h.erase("engine_min"); }, "header: engine_min missing"},
        {"engine_min text", false, [](json& h) { h["engine_min"] = "one"; }, "header: engine_min missing"},
        {"engine 1.0.1", false, [](json& h) { h["engine_min"] = "1.0.1"; },
         "needs a newer OlvarenVesh (engine 1.0.1, this build 1.0)"},
        {"engine 2", false, [](json& h) { h["engine_min"] = "2"; }, "needs a newer OlvarenVesh (engine 2, this build 1.0)"},
        {"channels object", false, [](json& h) { h["channels"] = json::object(); }, "header: channels must be an array"},
        {"channels number", false, [](json& h) { h["channels"] = {"clean", 2}; }, "header: channels must hold strings"},
        {"unsigned with signature", false, [](json& h) { h["signature"] = nullptr; },
         "header: an unsigned package has a signature entry"},
        {"signed without signature", true, [](json& h) { h.erase("signature"); }, needSignature},
        {"signature not object", true, [](json& h) { h["signature"] = "ed25519"; }, needSignature},
        {"other algorithm", true, [](json& h) { h["signature"]["alg"] = "rsa"; }, needSignature},
        {"key id with dash first", true, [](json& h) { h["signature"]["key_id"] = "-key"; }, needSignature},
        {"key id upper case", true, [](json& h) { h["signature"]["key_id"] = "Key"; }, needSignature},
        {"key id 64 characters", true, [](json& h) { h["signature"]["key_id"] = std::string(64, 'k'); }, needSignature},
        {"no payload", false, [](json& h) { h.erase("payload"); }, "header: payload.bytes missing"},
        {"bytes fraction", false, [](json& h) { h["payload"]["bytes"] = 100.0; }, "header: payload.bytes missing"},
        {"bytes negative", false, [](json& h) { h["payload"]["bytes"] = -100; }, "header: payload.bytes missing"},
        {"bytes text", false, [](json& h) { h["payload"]["bytes"] = "100"; }, "header: payload.bytes missing"},
        {"bytes 0", false, [](json& h) { h["payload"]["bytes"] = 0; }, "header: payload.bytes out of range"},
        {"bytes over 1 GiB", false, [](json& h) { h["payload"]["bytes"] = 1073741825; }, "header: payload.bytes out of range"},
        {"digest short", false, [](json& h) { h["payload"]["blake2b"] = std::string(127, 'a'); },
         "header: payload.blake2b must be 128 hex digits"},
        {"digest not hex", false, [](json& h) { h["payload"]["blake2b"] = std::string(127, 'a') + "g"; },
         "header: payload.blake2b must be 128 hex digits"},
        {"no digest", false, [](json& h) { h["payload"].erase("blake2b"); }, "header: payload.blake2b must be 128 hex digits"},
    };
    for (const auto& c : cases) {
        json h = c.signedPackage ? signedHeader() : unsignedHeader();
        c.edit(h);
        // The flag must match the base header, 0 for signed and 1 for unsigned; otherwise the
        // signature rules could reject it and hide the check under test.
        EXPECT_EQ(parseError(withJson(c.signedPackage ? 0 : 1, h.dump())), c.message) << c.name;
    }
}

TEST(PackageHeader, JsonSyntaxErrorsCarryTheParserText) {
    const std::string prefix = "header: JSON parse error: ";
    // In turn: a trailing comma, a comment, a second value after the first, a byte that is not
    // valid UTF-8, and a number too large for a double.
    for (const std::string text : {R"({"kind": "dev",})", "/* c */ {}", "{} {}", "{\"a\": \"\xff\"}", "{\"payload\": {\"bytes\": 1e400}}"}) {
        const auto message = parseError(withJson(1, text));
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test. The rest comes from the JSON library and is only required to be
        // non-empty.
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        EXPECT_GT(message.size(), prefix.size());
    }
}

TEST(PackageHeader, AcceptsEdgeValuesAndFillsTheRecord) {
    using Edit = std::function<void(json&)>;
    // Accepted neighbours of the refusals above: 63 key characters against 64, 1073741824 bytes
    // against 1073741825, and engine 1.0.0 or 1 counted as no newer than 1.0. Unknown top-level
    // entries pass as well.
    const Edit edits[] = {
        [](json& h) { h["engine_min"] = "1.0.0"; },
        [](json& h) { h["engine_min"] = "1"; },
        [](json& h) { h["engine_min"] = "0.9"; },
        [](json& h) { h["payload"]["bytes"] = 1073741824; },
        [](json& h) { h["signature"]["key_id"] = std::string(63, 'k'); },
        [](json& h) { h["channels"] = json::array(); },
        [](json& h) { h["extra"] = {{"anything", true}}; },
    };
    for (const auto& edit : edits) {
        json h = signedHeader();
        edit(h);
        const auto bytes = withJson(0, h.dump());
        PackageHeader header;
        std::string message;
        EXPECT_TRUE(parseHeader(bytes.data(), bytes.size(), header, nullptr, &message)) << h.dump() << ": " << message;
    }

    json h = signedHeader();
    h["channels"] = {"clean", "lead"};
    // Mixed case on purpose: upper-case digits are accepted and stored in lower case, as the last
    // comparison in this test requires.
    h["payload"]["blake2b"] = std::string(64, 'A') + std::string(64, 'f');
    const std::string text = h.dump();
    auto bytes = withJson(0, text);
    bytes.resize(bytes.size() + 50);   // payload bytes after the header are not read
    PackageHeader header;
    uint64_t offset = 0;
    ASSERT_TRUE(parseHeader(bytes.data(), bytes.size(), header, &offset, nullptr));
    // The offset marks the first payload byte: 16 for the prefix plus the JSON text, without the
    // 50 bytes added behind it. Those are fewer than the 100 that payload.bytes declares, and the
    // parser accepts that.
    EXPECT_EQ(offset, 16 + text.size());
    EXPECT_EQ(header.formatVersion, 1);
    EXPECT_FALSE(header.isUnsigned());
    EXPECT_EQ(header.packageId, "com.example.amp");
    EXPECT_EQ(header.vendor, "Example");
    EXPECT_EQ(header.created, "today");
    EXPECT_EQ(header.channels, (std::vector<std::string>{"clean", "lead"}));
    EXPECT_EQ(header.signatureAlg, "ed25519");
    EXPECT_EQ(header.signatureKeyId, "olvaren-2024");
    EXPECT_EQ(header.payloadBytes, 100u);
    EXPECT_EQ(header.payloadBlake2b, std::string(64, 'a') + std::string(64, 'f'));
}

TEST(PackageHeader, ParseResetsTheRecordFirst) {
    PackageHeader header;
    header.packageId = "stale";
    header.channels = {"old"};
    // Fails at the magic, before any JSON is reached, so the record must be cleared ahead of the
    // checks and not just on success.
    const auto bytes = fixedHeader("QAMQ", 1, 0, 10);
    EXPECT_FALSE(parseHeader(bytes.data(), bytes.size(), header, nullptr, nullptr));
    EXPECT_EQ(header.packageId, "");
    EXPECT_TRUE(header.channels.empty());
}

TEST(PackageHeader, ReadsOnlyTheHeaderOfAFile) {
    vesh::test::TempDir dir;
    const std::string text = unsignedHeader().dump();
    auto bytes = withJson(1, text);
    bytes.push_back('Z');   // whatever follows is not looked at
    const auto good = dir.write("good.veshamp", std::string(bytes.begin(), bytes.end()));
    // Declares 2 MiB in a 16-byte file. The range message is expected, not the incomplete one, so
    // the length is judged before missing bytes are reported.
    const auto big = fixedHeader("QAMP", 1, 1, 2u << 20);
    const auto huge = dir.write("huge.veshamp", std::string(big.begin(), big.end()));
    // Keeps the 16-byte prefix and 4 bytes of JSON, so the prefix is valid and the text ends
    // early.
    const auto cut = dir.write("cut.veshamp", std::string(bytes.begin(), bytes.begin() + 20));
    const auto tiny = dir.write("tiny.veshamp", "QAMP");

    PackageHeader header;
    std::string message;
    ASSERT_TRUE(readPackageHeader(good, header, &message)) << message;
    EXPECT_TRUE(header.isUnsigned());
    EXPECT_EQ(header.kind, "community");

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {dir / "missing.veshamp", "cannot open " + (dir / "missing.veshamp").string()},
        {huge, "header length out of range"},
        {cut, "truncated: header incomplete"},
        {tiny, "truncated: shorter than the 16-byte fixed header"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(readPackageHeader(c.path, header, &message)) << c.path;
        EXPECT_EQ(message, c.message);
    }
}

}  // namespace
}  // namespace OlvarenVesh::veshamp
