/*
 * Checks how the reply to an update request becomes a result. The request's success flag and
 * status are weighed together with the body, whose version must be valid for a release to be
 * reported. The address and the notes are optional: a bad address is dropped and notes are tidied,
 * but neither costs the release. Most tests go through makeResult, and the helpers for addresses,
 * notes and string members are also called directly.
 */
#include "plugin/update/reply_checks.h"

#include <gtest/gtest.h>

namespace {

using namespace OlvarenVesh::Update;
using nlohmann::json;

// A fixed time, so the tests can check that a result carries the time it was given, whatever its
// kind.
constexpr std::int64_t kNow = 1767225600;

std::string versionBody(const std::string& version) { return json{{"version", version}}.dump(); }

TEST(UpdateReply, ResultKindFromStatusAndBody) {
    struct Case {
        const char* label;
        bool ok;
        std::uint32_t status;
        std::string body;
        std::int32_t kind;
    };
    // A good body is paired with bad statuses, so that those rows can fail only because of the
    // status or the request flag.
    const std::string valid = versionBody("1.2.3");
    // A version has digits in parts split by single dots. The 41-byte row has four parts of nine
    // digits, four dots and one more digit, 36 + 4 + 1, so no part is too long and the total
    // length alone rejects it. A 404 means no release whatever the body holds, while other
    // statuses outside 2xx are failures.
    const Case cases[] = {
        {"release", true, 200, valid, kCheckRelease},
        {"any 2xx", true, 204, valid, kCheckRelease},
        {"request failed", false, 200, valid, kCheckFailed},
        {"empty body", true, 200, "", kCheckFailed},
        {"array", true, 200, "[\"1.2.3\"]", kCheckFailed},
        {"number version", true, 200, "{\"version\": 1.2}", kCheckFailed},
        {"no version", true, 200, "{\"url\": \"https://x.example/\"}", kCheckFailed},
        {"two dots", true, 200, versionBody("1..2"), kCheckFailed},
        {"leading dot", true, 200, versionBody(".1"), kCheckFailed},
        {"trailing dot", true, 200, versionBody("1."), kCheckFailed},
        {"letter", true, 200, versionBody("1a"), kCheckFailed},
        {"41 bytes", true, 200, versionBody("111111111.222222222.333333333.444444444.5"), kCheckFailed},
        {"9 parts", true, 200, versionBody("1.2.3.4.5.6.7.8.9"), kCheckFailed},
        {"10-digit part", true, 200, versionBody("1.1234567890"), kCheckFailed},
        {"comment", true, 200, "/* c */ {\"version\": \"1.2.3\"}", kCheckFailed},
        {"trailing text", true, 200, valid + "x", kCheckFailed},
        {"invalid UTF-8", true, 200, "{\"version\": \"1.2.3\", \"notes\": \"\xff\"}", kCheckFailed},
        {"404 with a release", true, 404, valid, kCheckNoRelease},
        {"404 with junk", true, 404, "<html>", kCheckNoRelease},
        {"500", true, 500, valid, kCheckFailed},
        {"302", true, 302, valid, kCheckFailed},
        {"101", true, 101, valid, kCheckFailed},
    };
    for (const auto& c : cases) {
        const auto r = makeResult(c.ok, c.status, c.body, kNow);
        EXPECT_EQ(r.kind, c.kind) << c.label;
        EXPECT_EQ(r.checked_at, kNow) << c.label;
        // Every release row uses the same version, so one expected text serves them all; other
        // kinds must leave the text members empty.
        EXPECT_EQ(r.version, c.kind == kCheckRelease ? "1.2.3" : "") << c.label;
        if (c.kind != kCheckRelease) {
            EXPECT_TRUE(r.url.empty() && r.notes.empty()) << c.label;
        }
    }
}

TEST(UpdateReply, ReleaseCarriesItsMembers) {
    const auto bare = makeResult(true, 200, "{\"version\": \"1.2.3\"}", kNow);
    EXPECT_EQ(bare.kind, kCheckRelease);
    EXPECT_EQ(bare.version, "1.2.3");
    EXPECT_EQ(bare.url, "");
    EXPECT_EQ(bare.notes, "");

    // The unknown member x is ignored, and the notes lose their outer blanks while the tab becomes
    // a space.
    const json full = {{"version", "2.0"}, {"url", "https://example.test/r"}, {"notes", "  New\tamps "}, {"x", 1}};
    const auto r = makeResult(true, 200, full.dump(), kNow);
    EXPECT_EQ(r.kind, kCheckRelease);
    EXPECT_EQ(r.url, "https://example.test/r");
    EXPECT_EQ(r.notes, "New amps");

    // Optional members of the wrong type read as empty text; only the version decides whether
    // there is a release.
    const json odd = {{"version", "2.0"}, {"url", 5}, {"notes", {"a"}}};
    const auto o = makeResult(true, 200, odd.dump(), kNow);
    EXPECT_EQ(o.kind, kCheckRelease);
    EXPECT_EQ(o.url, "");
    EXPECT_EQ(o.notes, "");
}

TEST(UpdateReply, RejectedReplyLeavesTheOutParameter) {
    // Filled beforehand, so that a partial write by a failing parse would show.
    VersionInfo info{"keep", "keep", "keep"};
    EXPECT_FALSE(parseVersionResponse(versionBody("1.x"), info));
    EXPECT_EQ(info.version, "keep");
    EXPECT_EQ(info.url, "keep");
    EXPECT_EQ(info.notes, "keep");
}

TEST(UpdateReply, UnsafeUrlIsDroppedAndTheReleaseKept) {
    struct Case {
        const char* label;
        std::string url;
        bool kept;
    };
    const std::string base = "https://example.test/";
    // The length limit is 2048 bytes including the 21 of the base, so 2027 letters fit and 2028 do
    // not. At least one byte must follow the scheme, which is matched in lower case only. Bytes
    // above 0x7F pass, while blanks, control bytes, quotes, angle brackets, backslashes and
    // backticks are refused.
    const Case cases[] = {
        {"plain", base + "release?id=1", true},
        {"9 bytes", "https://x", true},
        {"2048 bytes", base + std::string(2048 - base.size(), 'a'), true},
        {"UTF-8 path", base + "Verst\xC3\xA4rker/\xE6\x96\xB0", true},
        {"http", "http://example.test/", false},
        {"scheme only", "https://", false},
        {"upper-case scheme", "HTTPS://example.test/", false},
        {"2049 bytes", base + std::string(2049 - base.size(), 'a'), false},
        {"space", base + "a b", false},
        {"tab", base + "a\tb", false},
        {"line feed", base + "a\nb", false},
        {"DEL", base + "a\x7F", false},
        {"double quote", base + "a\"b", false},
        {"apostrophe", base + "a'b", false},
        {"less-than", base + "a<b", false},
        {"greater-than", base + "a>b", false},
        {"backslash", base + "a\\b", false},
        {"backtick", base + "a`b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeHttpsUrl(c.url), c.kept) << c.label;
        const json reply = {{"version", "1.0.0.1"}, {"url", c.url}};
        const auto r = makeResult(true, 200, reply.dump(), kNow);
        EXPECT_EQ(r.kind, kCheckRelease) << c.label;
        // The refused address becomes empty text, and is not repaired or shortened.
        EXPECT_EQ(r.url, c.kept ? c.url : "") << c.label;
    }
}

TEST(UpdateReply, NotesAreCleanedAndShortened) {
    const std::string letters300(300, 'n');
    const std::string exactly280(280, 'n');
    // A two-byte character at bytes 276 and 277.
    const std::string splitAtCut = std::string(276, 'n') + "\xC3\xA9" + std::string(30, 'n');
    struct Case {
        const char* label;
        std::string notes;
        std::string expected;
    };
    // Blanks and control bytes in a row become one space, and the outer ones go before the length
    // is measured. Up to 280 bytes stay whole; longer notes keep 277 bytes plus three dots. A cut
    // at 277 would split the two-byte character, so that row keeps 276 and ends at 279 bytes. The
    // literal with \x7F is written in two pieces because the b would otherwise be read as another
    // hex digit.
    const Case cases[] = {
        {"white space runs", "  word1\t\n   word2  ", "word1 word2"},
        {"control bytes", "a\x01\x1F\x7F" "b", "a b"},
        {"only blanks", " \t\r\n ", ""},
        {"UTF-8 kept", "Neue \xC3\x84mter", "Neue \xC3\x84mter"},
        {"300 letters", letters300, std::string(277, 'n') + "..."},
        {"exactly 280", exactly280, exactly280},
        {"281 after trimming", " " + std::string(281, 'n') + " ", std::string(277, 'n') + "..."},
        {"character across the cut", splitAtCut, std::string(276, 'n') + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeNotes(c.notes), c.expected) << c.label;
}

TEST(UpdateReply, StringMemberOnlyReadsStrings) {
    struct Case {
        const char* label;
        json value;
        std::string expected;
    };
    // Values that are not objects give empty text instead of throwing. This includes the discarded
    // value that the JSON library returns for a failed parse without exceptions.
    const Case cases[] = {
        {"string", {{"k", "v"}}, "v"},
        {"missing", {{"other", "v"}}, ""},
        {"number", {{"k", 3}}, ""},
        {"null", {{"k", nullptr}}, ""},
        {"object", {{"k", {{"k", "v"}}}}, ""},
        {"array", json::array({"k", "v"}), ""},
        {"text", json("k"), ""},
        {"discarded", json(json::value_t::discarded), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringMember(c.value, "k"), c.expected) << c.label;
}

}  // namespace
