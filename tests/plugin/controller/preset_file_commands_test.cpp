// Saving, renaming and deleting user presets through the dispatcher.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/midi/midi_map_store.h"
#include "tests/plugin/controller/preset_command_support.h"

namespace vesh::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Adds a raw read to the shared command fixture. Comparing the text before and after a command
// shows whether the file was touched, which the JSON answer alone cannot prove.
class PresetFileCommands : public PresetCommandTest {
protected:
    // Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
    // empty string, with no error.
    std::string fileText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(PresetFileCommands, SaveNeedsAUserPresetToWriteTo) {
    factoryPreset("Clean", "Glass", 1);
    begin();
    const fs::path glass = factoryRoot() / "Clean" / "Glass.veshpreset";
    // Loading makes the factory file the current preset, so a plain save would have a valid path
    // to write to and must still turn it down.
    ASSERT_EQ(call("load", {text(glass)})["ok"], true);
    const std::string before = fileText(glass);
    // The whole object is compared, so an additional member in the answer fails the test as well.
    // All three refusals below share this one answer.
    const json needName = {{"needName", true}, {"ok", false}};
    EXPECT_EQ(call("save"), needName);
    EXPECT_EQ(fileText(glass), before);

    // A path outside the user folder, as a restored project may bring:
    // a plain save must not write there.
    const fs::path foreign = dir.write("elsewhere/notes.veshpreset", "keep me");
    // Set directly in the preset state, without a load, so that only the save command's own check
    // stands between this path and the file.
    controller->presets().presetPath = text(foreign);
    controller->presets().presetName = "Foreign";
    EXPECT_EQ(call("save"), needName);
    EXPECT_EQ(fileText(foreign), "keep me");

    // With no path at all the answer is the same, so a caller handles one case: ask for a name,
    // then use "saveAs".
    controller->presets().presetPath.clear();
    EXPECT_EQ(call("save"), needName);
}

TEST_F(PresetFileCommands, SaveAsWithoutCategoryWritesIntoTheRoot) {
    begin();
    // The empty category means no subfolder: the file lands directly in the user root, yet the
    // state reports the category as "User".
    const json answer = call("saveAs", {"Crunch", ""});
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    const fs::path file = userRoot() / "Crunch.veshpreset";
    EXPECT_EQ(answer["state"]["path"], text(file));
    EXPECT_EQ(answer["state"]["category"], "User");
    EXPECT_EQ(answer["state"]["name"], "Crunch");
    EXPECT_EQ(answer["state"]["dirty"], false);
    // Factory presets carry a program index from 0 up; a preset saved by the user has none and
    // reports -1.
    EXPECT_EQ(answer["state"]["program"], -1);

    const json document = readJson(file);
    EXPECT_EQ(document["name"], "Crunch");
    EXPECT_EQ(document["created"], OlvarenVesh::todayDate());
    EXPECT_EQ(document["vesh_version"], "1.0.0.0");
    EXPECT_FALSE(document.contains("author"));
    // The written sections become the reference that later changes are measured against, which
    // fits "dirty" being false right after the save.
    EXPECT_EQ(document["sections"], controller->presets().presetReference);
    EXPECT_EQ(fileText(file).back(), '\n');

    // A plain save of the new preset writes it again.
    EXPECT_EQ(call("save")["ok"], true);
}

TEST_F(PresetFileCommands, SaveAsOntoAnExistingFileAsksFirst) {
    begin();
    const fs::path file = userPreset("Rock", "Taken");
    const std::string before = fileText(file);
    // The refusal names the file in the way. Leaving out the third argument, passing false and
    // passing a string all give this answer.
    const json exists = {{"exists", true}, {"ok", false}, {"path", text(file)}};
    EXPECT_EQ(call("saveAs", {"Taken", "Rock"}), exists);
    EXPECT_EQ(call("saveAs", {"Taken", "Rock", false}), exists);
    // Only a JSON boolean confirms the overwrite. The string "true" does not count, and the file
    // stays as it was.
    EXPECT_EQ(call("saveAs", {"Taken", "Rock", "true"}), exists);
    EXPECT_EQ(fileText(file), before);
    EXPECT_EQ(call("saveAs", {"Taken", "Rock", true})["ok"], true);
    // The controller's current sound replaces the document that userPreset() wrote, so the text
    // has to differ.
    EXPECT_NE(fileText(file), before);
}

TEST_F(PresetFileCommands, SavingOverAPresetKeepsItsHeader) {
    begin();
    // The header goes into the file before the load; the other three members are what the file
    // must hold after the save. A null author means that the member is absent or null.
    struct Case {
        const char* what;
        json header;
        json author, created, tags;
    };
    // In the first case the tags "warm", 7, "live" come back as "warm", "live": a wrong element is
    // dropped, not the whole list. In the second, the numeric author disappears, the object under
    // "created" gives way to today's date, and the tags the header never had become an empty
    // array. That is spelled json::array() because empty braces would make a null.
    const Case cases[] = {
        {"text members are kept", {{"author", "Ana"}, {"created", "2001-02-03"}, {"tags", {"warm", 7, "live"}}},
         "Ana", "2001-02-03", {"warm", "live"}},
        // Members of another type are dropped rather than failing the save.
        {"other types are dropped", {{"author", 12}, {"created", {{"y", 2001}}}}, nullptr, OlvarenVesh::todayDate(),
         json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same file and loads it again, so the save goes over a preset
        // holding just this case's header.
        const fs::path file = writePreset(userRoot() / "Kept.veshpreset", presetDocument("Kept", 0, c.header));
        ASSERT_EQ(call("load", {text(file)})["ok"], true);
        const json answer = call("save");
        ASSERT_EQ(answer["ok"], true) << answer.dump();
        const json document = readJson(file);
        // A missing member reads as null and fails this case only.
        ASSERT_TRUE(document.is_object());
        // value() throws when the document is not an object, which is why the assertion above has
        // to come first.
        const auto member = [&](const char* key) { return document.value(key, json(nullptr)); };
        EXPECT_EQ(member("author"), c.author);
        EXPECT_EQ(member("created"), c.created);
        EXPECT_EQ(member("tags"), c.tags);
    }
}

TEST_F(PresetFileCommands, RenameMovesTheCurrentPresetAndItsRecall) {
    begin();
    const fs::path old = userPreset("Rock", "Old");
    ASSERT_EQ(call("load", {text(old)})["ok"], true);
    // The command counts recall slots from 1, the stored map from 0: slot 1 here is recall[0]
    // below.
    ASSERT_EQ(controller->midiCall("setRecall", {1, text(old)})["ok"], true);

    const json answer = call("rename", {text(old), "New"});
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    const fs::path renamed = userRoot() / "Rock" / "New.veshpreset";
    EXPECT_EQ(answer["path"], text(renamed));
    EXPECT_EQ(answer["state"]["name"], "New");
    EXPECT_EQ(answer["state"]["path"], text(renamed));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(readJson(renamed)["name"], "New");
    // The map holds the path relative to the user folder, with a forward slash. If the rename did
    // not update it, the slot would still point to Rock/Old.veshpreset, which is gone.
    EXPECT_EQ(OlvarenVesh::midiMapStore().snapshot().recall[0], "Rock/New.veshpreset");

    // Only the letter case changes: allowed.
    const json recased = call("rename", {text(renamed), "NEW"});
    // On a file system that ignores case, NEW.veshpreset already seems to exist because it is the
    // same file, so a plain "target exists" check would refuse this.
    ASSERT_EQ(recased["ok"], true) << recased.dump();
    EXPECT_EQ(recased["state"]["name"], "NEW");
}

TEST_F(PresetFileCommands, RenameOfAnotherPresetLeavesTheCurrentOne) {
    begin();
    const fs::path current = userPreset("User", "Current");
    const fs::path other = userPreset("User", "Other");
    ASSERT_EQ(call("load", {text(current)})["ok"], true);
    const json answer = call("rename", {text(other), "Renamed"});
    ASSERT_EQ(answer["ok"], true);
    // The state in the answer describes the current preset, not the renamed one, so it still shows
    // Current.
    EXPECT_EQ(answer["state"]["path"], text(current));
    EXPECT_EQ(answer["state"]["name"], "Current");
}

TEST_F(PresetFileCommands, DeleteOfTheCurrentPresetKeepsItsNameAndMarksItDirty) {
    begin();
    const fs::path file = userPreset("Rock", "Doomed");
    ASSERT_EQ(call("load", {text(file)})["ok"], true);
    const json answer = call("delete", {text(file)});
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    EXPECT_FALSE(fs::exists(file));
    // The sound stays loaded but no file holds it any more. The path is therefore emptied and the
    // state marked dirty, while name and category remain. With the path empty, the plain save at
    // the end asks for a name.
    EXPECT_EQ(answer["state"]["path"], "");
    EXPECT_EQ(answer["state"]["name"], "Doomed");
    EXPECT_EQ(answer["state"]["category"], "Rock");
    EXPECT_EQ(answer["state"]["dirty"], true);
    EXPECT_EQ(call("save"), (json{{"needName", true}, {"ok", false}}));
}

TEST_F(PresetFileCommands, StarterRigsArriveWithTheFirstListing) {
    // The rig has to be in the resources folder before the first "list", because that command does
    // the copying.
    writePreset(dir / "resources" / "starter" / "Rig One.veshpreset", presetDocument("Rig One"));
    begin();
    // Neither starting the controller nor asking for its state creates the folder. The copy waits
    // for "list", whose answer must already include the new category.
    EXPECT_FALSE(fs::exists(userRoot() / "Starter Rigs"));
    call("state");
    EXPECT_FALSE(fs::exists(userRoot() / "Starter Rigs"));
    const json list = call("list");
    EXPECT_TRUE(fs::exists(userRoot() / "Starter Rigs" / "Rig One.veshpreset"));
    EXPECT_TRUE(controller->presets().starterRigsSeeded);
    bool listed = false;
    for (const json& category : list["categories"]) listed = listed || category["name"] == "Starter Rigs";
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace vesh::test
