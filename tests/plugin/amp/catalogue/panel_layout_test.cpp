/*
 * Checks which panel ids are accepted and what JSON object loadPanelLayout returns for a folder
 * and an id. A refused id or a file that isn't there gives only "ok": false, while a file that is
 * too large or not a proper layout adds an "error" text. Failures are compared as whole objects,
 * so a stray or missing key fails the test. Success carries the parsed document together with its
 * id and base path.
 */
#include "plugin/amp/catalogue/panel_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using OlvarenVesh::isValidPanelId;
using OlvarenVesh::loadPanelLayout;
using vesh::test::TempDir;

// Has just the parts the loader asks for: the schema name, a panel with numeric width and height,
// and an array of controls. Other tests pad or wrap it to break one thing at a time.
const std::string kValidLayout = R"({"schema": "vesh.panel/1", "panel": {"width": 800, "height": 300}, "controls": []})";

// The path in the message is built from the id and begins with "panels/" whatever folder was
// really read.
std::string notALayout(const std::string& id) { return "panels/" + id + "/layout.json is not a vesh.panel/1 layout"; }

TEST(PanelLayout, PanelIdRule) {
    struct Case {
        std::string id;
        bool valid;
    };
    // An id becomes a folder name, so separators and ".." are refused anywhere in it, as is a
    // leading dot. A single trailing dot is fine. The longest accepted id has 128 characters, and
    // the accented name fails because its last letter lies outside ASCII.
    const Case cases[] = {
        {"", false},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {".hidden", false},
        {"a..b", false},
        {"ab..", false},
        {"a/b", false},
        {"a\\b", false},
        {"a b", false},
        {"caf\xc3\xa9", false},
        {"com.Example-Amp_2.v1", true},
        {"a.", true},
        {"-x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidPanelId(c.id), c.valid) << c.id;
}

TEST(PanelLayout, RefusesBadIdsWithoutTouchingTheDisk) {
    TempDir dir;
    // A layout reachable through a climbing id must never be read.
    dir.write("outside/layout.json", kValidLayout);
    fs::create_directories(dir / "panels");
    // "../outside" would reach the file written above, so a missing check would show up here as
    // "ok": true.
    const std::string ids[] = {"", "..", "../outside", ".outside", std::string(129, 'a'), "a b"};
    for (const std::string& id : ids) {
        EXPECT_EQ(loadPanelLayout(dir / "panels", id), json({{"ok", false}})) << id;
    }
    dir.write("panels/amp/layout.json", kValidLayout);
    // The id is valid here; the empty base folder alone causes the refusal.
    EXPECT_EQ(loadPanelLayout(fs::path(), "amp"), json({{"ok", false}}));
}

// No folder, a folder without the file, and a folder called layout.json all count as having no
// layout, so none of them gets an error text.
TEST(PanelLayout, MissingFileOrFolderInItsPlace) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "folder/layout.json");
    for (const char* id : {"absent", "empty", "folder"}) EXPECT_EQ(loadPanelLayout(dir.path(), id), json({{"ok", false}})) << id;
}

TEST(PanelLayout, ReadsExactlyOneMebibyteAndRefusesOneByteMore) {
    TempDir dir;
    // Pad the valid document with trailing white space up to the size.
    auto padded = [&](std::size_t size) { return kValidLayout + std::string(size - kValidLayout.size(), ' '); };
    // 1048576 is 1024 * 1024. White space after the document is legal JSON, so both files would
    // parse and only the size can separate them.
    dir.write("p/fits/layout.json", padded(1048576));
    dir.write("p/over/layout.json", padded(1048577));
    EXPECT_EQ(loadPanelLayout(dir / "p", "fits")["ok"], true);
    EXPECT_EQ(loadPanelLayout(dir / "p", "over"),
              json({{"ok", false}, {"error", "panels/over/layout.json is too large"}}));
}

TEST(PanelLayout, OutlineChecks) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // Width and height only have to be numbers: -5 and 0.5 pass, the string "1" doesn't. Comments
    // and text after the document are refused. In the last case the bad byte sits in a key the
    // layout doesn't need, so it is the parsing that fails and not the check of the outline.
    const Case cases[] = {
        {"not-json", "schema: vesh.panel/1", false},
        {"trailing", kValidLayout + " x", false},
        {"comment", R"({"schema": "vesh.panel/1", /* c */ "panel": {"width": 1, "height": 1}, "controls": []})", false},
        {"array", "[" + kValidLayout + "]", false},
        {"other-schema", R"({"schema": "vesh.panel/2", "panel": {"width": 1, "height": 1}, "controls": []})", false},
        {"schema-number", R"({"schema": 1, "panel": {"width": 1, "height": 1}, "controls": []})", false},
        {"no-schema", R"({"panel": {"width": 1, "height": 1}, "controls": []})", false},
        {"no-height", R"({"schema": "vesh.panel/1", "panel": {"width": 1}, "controls": []})", false},
        {"width-string", R"({"schema": "vesh.panel/1", "panel": {"width": "1", "height": 1}, "controls": []})", false},
        {"panel-array", R"({"schema": "vesh.panel/1", "panel": [1, 1], "controls": []})", false},
        {"controls-object", R"({"schema": "vesh.panel/1", "panel": {"width": 1, "height": 1}, "controls": {}})", false},
        {"no-controls", R"({"schema": "vesh.panel/1", "panel": {"width": 1, "height": 1}})", false},
        {"negative-size", R"({"schema": "vesh.panel/1", "panel": {"width": -5, "height": 0.5}, "controls": []})", true},
        {"bad-utf8", "{\"schema\": \"vesh.panel/1\", \"x\": \"\xff\", \"panel\": {\"width\": 1, \"height\": 1}, \"controls\": []}", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        dir.write(fs::path(c.name) / "layout.json", c.text);
        const json result = loadPanelLayout(dir.path(), c.name);
        if (c.ok)
            EXPECT_EQ(result["ok"], true) << c.name;
        else
            EXPECT_EQ(result, json({{"ok", false}, {"error", notALayout(c.name)}})) << c.name;
    }
}

// Keys the loader doesn't check, such as "theme" or "extra", have to come back unchanged. "base"
// is "panels/<id>/" and leaves out the "res" folder the file was read from.
TEST(PanelLayout, SuccessCarriesTheWholeDocument) {
    const std::string text = R"({"schema": "vesh.panel/1", "theme": {"colour": "#222"},
        "panel": {"width": 640, "height": 200, "background": "plate.png"},
        "controls": [{"id": "gain", "x": 10, "extra": [1, 2]}]})";
    TempDir dir;
    dir.write("res/panels/com.example.amp/layout.json", text);
    const json result = loadPanelLayout(dir / "res/panels", "com.example.amp");
    EXPECT_EQ(result, json({{"ok", true},
                            {"id", "com.example.amp"},
                            {"base", "panels/com.example.amp/"},
                            {"layout", json::parse(text)}}));
}

}  // namespace
