/*
 * Checks the preset document as a whole: what validation accepts, how a new document is put
 * together, when two JSON values count as equal, and how older cab microphone blocks are
 * rewritten. Validation and building meet in one test, where a built document must validate. The
 * migration tests extend the cab query fixture, because whether a block is rewritten depends on
 * its pack being known. The last of them loads the old and the rewritten cab section through
 * readCabSection and compares the resulting values.
 */
#include "plugin/presets/preset_document.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/presets/cab_section.h"
#include "plugin/presets/preset_sections.h"
#include "tests/plugin/cab/packs/cab_query_fixture.h"
#include "tests/plugin/presets/preset_test_context.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;

TEST(PresetDocument, ValidationChecksInOrder) {
    struct Case {
        const char* document;
        const char* error;
    };
    // Several documents hold two faults, and the expected message then fixes which check comes
    // first. A bad schema is reported before a null name, and bad tags before bad sections. An amp
    // section that is no object is reported before such an fx_pre, yet the slots inside fx_pre are
    // checked before the contents of amp. Within cab, mic2 comes before room. Messages are
    // compared whole, so a change of wording breaks its case.
    const Case cases[] = {
        {R"([])", "not a JSON object"},
        {R"({"schema": "vesh.preset/2", "sections": {}})", "not a vesh.preset/1 file"},
        {R"({"schema": "Vesh.preset/1", "sections": {}})", "not a vesh.preset/1 file"},
        {R"({"sections": {}})", "not a vesh.preset/1 file"},
        {R"({"schema": 1, "name": null})", "not a vesh.preset/1 file"},
        {R"({"schema": "vesh.preset/1", "name": null, "tags": 1})", "'name' must be a string"},
        {R"({"schema": "vesh.preset/1", "tags": {}, "sections": 1})", "'tags' must be an array"},
        {R"({"schema": "vesh.preset/1"})", "no 'sections' object"},
        {R"({"schema": "vesh.preset/1", "sections": []})", "no 'sections' object"},
        {R"({"schema": "vesh.preset/1", "sections": {"amp": 1, "fx_pre": 2}})", "section 'amp' must be an object"},
        {R"({"schema": "vesh.preset/1", "sections": {"output": null}})", "section 'output' must be an object"},
        {R"({"schema": "vesh.preset/1", "sections": {"fx_post": 2, "fx_pre": {}}})",
         "section 'fx_pre' must be an array"},
        {R"({"schema": "vesh.preset/1", "sections": {"fx_pre": [{"type": 3}]}})", "fx_pre: every slot needs a 'type'"},
        {R"({"schema": "vesh.preset/1", "sections": {"fx_pre": [], "fx_post": [{"type": "delay"}, 1]}})",
         "fx_post: every slot needs a 'type'"},
        {R"({"schema": "vesh.preset/1", "sections": {"fx_pre": [{}], "amp": {}}})",
         "fx_pre: every slot needs a 'type'"},
        {R"({"schema": "vesh.preset/1", "sections": {"amp": {"package_id": "p"}}})", "amp: 'channel' must be a string"},
        {R"({"schema": "vesh.preset/1", "sections": {"amp": {"channel": "clean"}}})",
         "amp: needs 'package_id' (or 'amp_id' for a legacy model)"},
        {R"({"schema": "vesh.preset/1", "sections": {"amp": {"channel": "c", "amp_id": "x", "knobs": []}}})",
         "amp: 'knobs' must be an object"},
        {R"({"schema": "vesh.preset/1", "sections": {"amp": {"channel": "c", "amp_id": "x", "per_channel": 1,
             "switches": null}}})", "amp: 'switches' must be an object"},
        {R"({"schema": "vesh.preset/1", "sections": {"cab": {"room": []}}})", "cab: 'room' must be an object"},
        {R"({"schema": "vesh.preset/1", "sections": {"cab": {"mic2": 1, "room": []}}})",
         "cab: 'mic2' must be an object"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(validatePresetDocument(json::parse(c.document), &error)) << c.document;
        EXPECT_EQ(error, c.error) << c.document;
        // The error argument is optional, and leaving it out must not change the verdict.
        EXPECT_FALSE(validatePresetDocument(json::parse(c.document))) << c.document;
    }
    // These documents show what validation lets pass: a tag that is a number, a revision that is
    // text, an empty fx_pre array, an empty mic1 object, and the sections chain and other although
    // they are plain numbers.
    const char* valid[] = {
        R"({"schema": "vesh.preset/1", "sections": {}})",
        R"({"schema": "vesh.preset/1", "name": "x", "tags": [1], "revision": "x", "sections": {"fx_pre": [],
            "amp": {"channel": "clean", "amp_id": "x"}, "cab": {"mic1": {}}, "chain": 5, "other": 1}})",
    };
    for (const char* document : valid) {
        // Success does not clear the string, so a caller has to go by the return value and not by
        // whether the text is empty.
        std::string error = "untouched";
        EXPECT_TRUE(validatePresetDocument(json::parse(document), &error)) << document;
        EXPECT_EQ(error, "untouched");
    }
}

TEST(PresetDocument, BuildsTheEnvelope) {
    const json sections = {{"input", {{"gain_db", 0}}}};
    // Empty author, date and version texts are left out of the document, while the name and the
    // tags are written even when empty.
    const json bare = buildPresetDocument(PresetHeader{"Lead", "", "", "", {}}, sections);
    EXPECT_EQ(bare, json::parse(R"({"name": "Lead", "revision": 4, "schema": "vesh.preset/1",
                                    "sections": {"input": {"gain_db": 0}}, "tags": []})"));
    // JSON comparison treats 4 and 4.0 as equal, so the integer type needs a check of its own.
    EXPECT_TRUE(bare["revision"].is_number_integer());
    const json full = buildPresetDocument(PresetHeader{"", "Me", "2026-12-26", "1.0.0.0", {"b", "a"}}, sections);
    EXPECT_EQ(full["author"], "Me");
    EXPECT_EQ(full["created"], "2026-12-26");
    EXPECT_EQ(full["vesh_version"], "1.0.0.0");
    // Tags keep the order in which they were given.
    EXPECT_EQ(full["tags"], json::parse(R"(["b", "a"])"));
    EXPECT_EQ(full["name"], "");
    EXPECT_TRUE(validatePresetDocument(full));
}

TEST(PresetDocument, NearEquality) {
    struct Case {
        json a;
        json b;
        bool equal;
    };
    // The tolerance of 1e-5 grows with the size of the numbers: at 100000 it amounts to about 1,
    // so a difference of 0.5 passes and one of 2 does not. Signed, unsigned and floating-point
    // numbers compare by value, but neither true nor the text "1" equals the number 1. Object keys
    // may come in a different order, array elements may not.
    const Case cases[] = {
        {1, 1.000005, true},
        {0, 0.00002, false},
        {100000, 100000.5, true},
        {100000, 100002, false},
        {-3, 3u, false},
        {3u, 3.0, true},
        {1, true, false},
        {"1", 1, false},
        {json::parse(R"({"a": 1})"), json::parse(R"({"b": 1})"), false},
        {json::parse(R"({"a": 1, "b": [0.5]})"), json::parse(R"({"b": [0.500001], "a": 1.0})"), true},
        {json::parse(R"({"a": 1})"), json::parse(R"({"a": 1, "b": 1})"), false},
        {json::parse("[1, 2]"), json::parse("[1, 2, 3]"), false},
        {json::parse("[1, 2]"), json::parse("[2, 1]"), false},
        {"x", "x", true},
        {nullptr, nullptr, true},
        {nullptr, json::object(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonNearlyEqual(c.a, c.b, 1e-5), c.equal) << c.a << " ~ " << c.b;
        // Swapping the sides must not change the answer. An object with an extra key would pass in
        // one direction if only the keys of the other side were looked up.
        EXPECT_EQ(jsonNearlyEqual(c.b, c.a, 1e-5), c.equal) << c.b << " ~ " << c.a;
    }
}

// ctx is a member of this class, so it is built after the base fixture and destroyed before it.
class PresetMigration : public vesh::test::CabQueryTest {
protected:
    vesh::test::PresetTestContext ctx;
};

// The input comes back unchanged in three situations: the revision is already 4, no microphone
// block is an object, or the sections are no object at all. The first case uses an old-style
// block, which shows that the revision number decides and not the shape of the block.
TEST_F(PresetMigration, LeavesCurrentAndMicLessSectionsAlone) {
    const json old = json::parse(R"({"cab": {"mic1": {"pack": "Main", "position": "Cap", "distance_in": 0.5}}})");
    EXPECT_EQ(migrateCabMicSections(old, 4, ctx.context), old);
    const json noMics = json::parse(R"({"cab": {"on": true, "mic1": 3}, "amp": {}})");
    EXPECT_EQ(migrateCabMicSections(noMics, 3, ctx.context), noMics);
    EXPECT_EQ(migrateCabMicSections(json::parse("[1]"), 1, ctx.context), json::parse("[1]"));
}

TEST_F(PresetMigration, RewritesOldBlocksToTheCurrentForm) {
    // Here mic1 names a known pack and has to be rewritten, including a stray key x, while mic2
    // names a pack that is not in the catalogue.
    const json old = json::parse(R"({"input": {"gain_db": 3}, "cab": {"on": false,
        "mic1": {"pack": "Main", "position": "Cap", "distance_in": 0.5, "preamp": "Clean", "level": 0.5, "x": 1},
        "mic2": {"pack": "Unlisted", "position": "Cap", "selectors": [0.1, 0.2, 0.3, 0.4]}}})");
    const json migrated = migrateCabMicSections(old, 3, ctx.context);
    // Only microphone blocks are rewritten, so other sections and the remaining cab keys come
    // through as they were.
    EXPECT_EQ(migrated["input"], old["input"]);
    EXPECT_EQ(migrated["cab"]["on"], false);
    // A pack this catalogue does not know stays as it was written.
    EXPECT_EQ(migrated["cab"]["mic2"], old["cab"]["mic2"]);

    const json& mic1 = migrated["cab"]["mic1"];
    EXPECT_EQ(mic1["pack"], "Main");
    // The old block had neither of these keys. Their presence is enough here, since the two loads
    // below compare what the block means.
    EXPECT_TRUE(mic1.contains("mic"));
    EXPECT_TRUE(mic1.contains("offset_in"));
    // The rewritten block does not carry over keys it has no use for, while a known value such as
    // level keeps its number.
    EXPECT_FALSE(mic1.contains("x"));
    EXPECT_EQ(mic1["level"], 0.5);

    // Each form is read with the revision it belongs to, 3 for the old section and 4 for the
    // rewritten one, and both must lead to the same plugin values.
    PresetLoad before = ctx.freshLoad();
    readCabSection(old["cab"], before, ctx.context, 3);
    PresetLoad after = ctx.freshLoad();
    readCabSection(migrated["cab"], after, ctx.context, 4);
    // Comparing as floats ignores differences in the last digits of a double. at() also demands
    // that both loads hold every listed id.
    for (std::uint32_t id : {401u, 402u, 425u, 403u, 404u, 405u, 406u})
        EXPECT_FLOAT_EQ(static_cast<float>(after.state.values.at(id)), static_cast<float>(before.state.values.at(id)))
            << id;
}

}  // namespace
