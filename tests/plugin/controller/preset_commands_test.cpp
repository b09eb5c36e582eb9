// The preset dispatcher: its errors, the knob reset arguments, the lists,
// stepping and loading.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plugin/presets/preset_value_laws.h"
#include "tests/plugin/controller/preset_command_support.h"
#include "tests/support/deep_json.h"

namespace vesh::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Sends preset commands by name and compares the JSON that comes back, with real preset files in
// temporary folders behind them. A failure answers with "ok" false and an "error" text, while a
// load or step that works carries the new state. Factory presets must be written before begin,
// because the controller lists them as it starts. User presets may be added afterwards, since
// listing and stepping read those folders afresh. Each step starts from the current preset, so the
// order of calls within a test matters.
class PresetCommands : public PresetCommandTest {};

TEST_F(PresetCommands, AnswersEveryFailureWithItsMessage) {
    begin();
    const fs::path alpha = userPreset("User", "Alpha");
    userPreset("User", "Beta");
    const fs::path missing = userRoot() / "Gone.veshpreset";
    const fs::path outside = writePreset(dir / "elsewhere" / "Out.veshpreset", presetDocument("Out"));
    // A directory with a preset's file name and something in it: deleting must fail rather than
    // take the contents along.
    fs::create_directories(userRoot() / "Full.veshpreset" / "inside");
    dir.write("user/Blocked", "a file where a category folder would go");
    const fs::path garbage = dir.write("loose/garbage.veshpreset", "{not json");
    const fs::path foreign = dir.write("loose/foreign.veshpreset", R"({"schema": "other/1", "sections": {}})");
    // The schema is right and the JSON well formed, so only the nesting depth can reject it. The
    // answer has to be a message, not an exhausted stack.
    const fs::path deep = dir.write("loose/deep.veshpreset", R"({"schema": "vesh.preset/1", "sections": {}, "x": )" +
                                                                 vesh::test::nestedArrays(vesh::test::kOverflowDepth) + "}");

    struct Case {
        const char* fn;
        json args;
        std::string error;
    };
    // The knobReset rows separate two errors. A fraction or a text is no parameter at all, while
    // -1, 2147483648 (one above the int32 maximum) and 77777 are integers that match no live
    // parameter.
    const Case cases[] = {
        {"x", json::array(), "unknown preset function 'x'"},
        {"knobReset", json::array(), "no parameter given"},
        {"knobReset", {302.5}, "no parameter given"},
        {"knobReset", {"302"}, "no parameter given"},
        {"knobReset", {-1}, "not a live parameter"},
        {"knobReset", {2147483648LL}, "not a live parameter"},
        {"knobReset", {77777}, "not a live parameter"},
        {"load", json::array(), "no preset given"},
        {"load", {42}, "no preset given"},
        {"saveAs", {"", "User"}, "Invalid preset name"},
        {"saveAs", {"Fine", "a/b"}, "Invalid category name"},
        {"saveAs", {"Fine", "Blocked"}, "cannot write " + text(userRoot() / "Blocked" / "Fine.veshpreset")},
        {"rename", {text(alpha), "bad/name"}, "Invalid preset name"},
        {"rename", {text(outside), "New"}, "Not a preset in the presets folder"},
        {"rename", {text(alpha), "Beta"}, "A preset named 'Beta' already exists"},
        {"rename", {text(missing), "New"}, "Cannot rename: No such file or directory"},
        {"delete", {text(outside)}, "Not a preset in the presets folder"},
        {"delete", {text(userRoot() / "Full.veshpreset")}, "Cannot delete: Directory not empty"},
        {"delete", {text(missing)}, "Cannot delete: not found"},
        {"load", {text(missing)}, "cannot read Gone.veshpreset"},
        {"load", {text(garbage)}, "garbage.veshpreset: not valid JSON"},
        {"load", {text(foreign)}, "foreign.veshpreset: not a vesh.preset/1 file"},
        {"load", {text(deep)}, "deep.veshpreset: JSON nested deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fn) + " " + c.args.dump());
        EXPECT_EQ(call(c.fn, c.args), (json{{"error", c.error}, {"ok", false}}));
    }
    // None of the failed loads touched the current preset.
    EXPECT_EQ(controller->presets().presetPath, "");
    // Alpha went through two rejected renames and must still be there under its old name.
    EXPECT_TRUE(fs::exists(alpha));
}

TEST_F(PresetCommands, StepWithoutAnyPresetSaysSo) {
    begin();
    EXPECT_EQ(call("step", {1}), (json{{"error", "no presets yet"}, {"ok", false}}));
}

TEST_F(PresetCommands, SaveAsNeedsAPresetsFolder) {
    // Covers the fixture's own VESH_PRESETS_DIR until the test ends. With HOME unset as well, no
    // presets folder can be found, so saveAs fails and the root is empty.
    ScopedEnv noPresetsDir{"VESH_PRESETS_DIR", std::nullopt};
    ScopedEnv noHome{"HOME", std::nullopt};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    begin();
    EXPECT_EQ(call("saveAs", {"Fine"}), (json{{"error", "No presets folder (Documents not found)"}, {"ok", false}}));
    EXPECT_EQ(call("state")["root"], "");
}

TEST_F(PresetCommands, AFolderThatCannotBeListedIsAnAnswer) {
    begin();
    userPreset("Locked", "Inside");
    fs::permissions(userRoot() / "Locked", fs::perms::none);
    const json denied = {{"error", "Permission denied"}, {"ok", false}};
    // Both commands have to read the folders, and both must turn the refusal into the same answer.
    const auto check = [&] { return call("list") == denied && call("step") == denied; };
    bool answered = false;
    if (::geteuid() != 0) {
        answered = check();
    } else {
        // Root reads every folder: the check runs in a child that gives the
        // privilege up.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The child's user has to pass through the test folder and read the user folder, so that
        // the refusal it meets comes from Locked.
        fs::permissions(userRoot(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_all);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // _exit ends the child without running destructors or the test runner's exit work, so the
        // test folder stays for the parent and only one report is written. Exit code 0 needs both
        // the dropped privilege and the two expected answers.
        if (child == 0) ::_exit(::setuid(65534) == 0 && check() ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        answered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Access comes back before the result is judged, so the folder can be read and removed again
    // even if the check failed.
    fs::permissions(userRoot() / "Locked", fs::perms::owner_all);
    EXPECT_TRUE(answered);
}

TEST_F(PresetCommands, StateDescribesTheCurrentPreset) {
    begin();
    const json state = call("state");
    // Before any load a program of -1 means that no factory preset is current, and the root is the
    // only text filled in.
    EXPECT_EQ(state, (json{{"category", ""},
                           {"dirty", false},
                           {"factory", false},
                           {"missing", ""},
                           {"name", ""},
                           {"notes", json::array()},
                           {"path", ""},
                           {"program", -1},
                           {"root", text(userRoot())}}));
}

TEST_F(PresetCommands, ListsUserCategoriesThenFactoryRuns) {
    factoryPreset("Clean", "Glass", 1);
    // This factory category shares its name with the user's own "User" and must stay a separate
    // entry, not be merged into it.
    factoryPreset("User", "Shipped", 1);
    begin();
    userPreset("User", "Alpha");
    userPreset("Rock", "Beta");
    // A folder name above 64 bytes is no category: its preset is not listed.
    const fs::path hidden = userPreset(std::string(65, 'x'), "Hidden");

    const json list = call("list");
    EXPECT_EQ(list["root"], text(userRoot()));
    EXPECT_EQ(list["current"], "");
    // The user's "User" category comes first, ahead of Rock, and the factory ones follow. Presets
    // in factory categories carry a "factory" member of their own; user presets do not.
    const json expected = json::array({
        {{"factory", false}, {"name", "User"}, {"presets", {{{"name", "Alpha"}, {"path", text(userRoot() / "Alpha.veshpreset")}}}}},
        {{"factory", false}, {"name", "Rock"}, {"presets", {{{"name", "Beta"}, {"path", text(userRoot() / "Rock" / "Beta.veshpreset")}}}}},
        {{"factory", true}, {"name", "Clean"},
         {"presets", {{{"factory", true}, {"name", "Glass"}, {"path", text(factoryRoot() / "Clean" / "Glass.veshpreset")}}}}},
        {{"factory", true}, {"name", "User"},
         {"presets", {{{"factory", true}, {"name", "Shipped"}, {"path", text(factoryRoot() / "User" / "Shipped.veshpreset")}}}}},
    });
    EXPECT_EQ(list["categories"], expected);

    // "step" walks the whole user list: Alpha, Beta, the hidden one, Glass.
    call("step");
    call("step");
    EXPECT_EQ(call("step")["state"]["path"], text(hidden));
}

TEST_F(PresetCommands, FactoryAnswersTheProgramList) {
    fourFactoryPresets();
    begin();
    const json answer = call("factory");
    EXPECT_EQ(answer["root"], text(factoryRoot()));
    EXPECT_EQ(answer["program"], -1);
    ASSERT_EQ(answer["presets"].size(), 4u);
    // Index 2 is the first preset of the second category. Crunch has order 1 just as Glass does,
    // but both Clean presets come before it.
    EXPECT_EQ(answer["presets"][2],
              (json{{"category", "Drive"}, {"name", "Crunch"}, {"path", text(factoryRoot() / "Drive" / "Crunch.veshpreset")}}));
}

TEST_F(PresetCommands, StepsThroughUserThenFactoryPresetsInARing) {
    factoryPreset("Clean", "Glass", 1);
    factoryPreset("Drive", "Crunch", 1);
    begin();
    const fs::path a = userPreset("User", "Alpha");
    const fs::path b = userPreset("User", "Beta");
    const fs::path glass = factoryRoot() / "Clean" / "Glass.veshpreset";
    const fs::path crunch = factoryRoot() / "Drive" / "Crunch.veshpreset";

    struct Case {
        const char* what;
        json args;
        fs::path expected;
    };
    // Each case steps from where the one before left off.
    const Case cases[] = {
        {"back from no preset: the last factory preset", {-1}, crunch},
        {"forward from the last one wraps to the first user preset", {1}, a},
        {"only the sign counts", {-3}, crunch},
        {"a text goes forward", {"back"}, a},
        {"no argument goes forward", json::array(), b},
        {"into the factory presets", {2}, glass},
    };
    // The ring is Alpha, Beta, Glass, Crunch. From Crunch, 1 wraps to Alpha and -3 goes a single
    // place back to Crunch. From Beta, 2 moves one place on to Glass, not two to Crunch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json answer = call("step", c.args);
        EXPECT_EQ(answer["ok"], true);
        EXPECT_EQ(answer["state"]["path"], text(c.expected));
    }
}

TEST_F(PresetCommands, StepForwardFromNoPresetTakesTheFirstEntry) {
    factoryPreset("Clean", "Glass", 1);
    factoryPreset("Drive", "Crunch", 1);
    begin();
    EXPECT_EQ(call("step", {1})["state"]["path"], text(factoryRoot() / "Clean" / "Glass.veshpreset"));
    // Makes the next step start from no preset again; with Glass still current it would move on to
    // Crunch.
    controller->presets().presetPath.clear();
    const fs::path a = userPreset("Rock", "Alpha");
    EXPECT_EQ(call("step", {1})["state"]["path"], text(a));
}

TEST_F(PresetCommands, LoadMakesTheFileTheCurrentPreset) {
    fourFactoryPresets();
    begin();
    const fs::path named = userPreset("Rock", "Beta", -6.0);
    // Has neither a stored name nor a place below a preset folder, so the name falls back to the
    // file stem and the category stays empty.
    const fs::path unnamed = writePreset(dir / "loose" / "Stem Only.veshpreset", presetDocument(""));

    struct Case {
        fs::path file;
        std::string name, category, path;
        bool factory;
        int program;
        double outputDb;
    };
    // The program is the position in the factory list, where Crunch follows Glass and Chime and so
    // is 2. User and loose files get -1.
    const Case cases[] = {
        {named, "Beta", "Rock", text(named), false, -1, -6.0},
        {unnamed, "Stem Only", "", text(unnamed), false, -1, 0.0},
        {factoryRoot() / "Drive" / "Crunch.veshpreset", "Crunch", "Drive",
         text(factoryRoot() / "Drive" / "Crunch.veshpreset"), true, 2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // Set by hand so that the load has to clear it; otherwise a flag that was never touched
        // would pass too.
        controller->presets().presetDirtyFlag = true;
        const json answer = call("load", {text(c.file)});
        ASSERT_EQ(answer["ok"], true) << answer.dump();
        const json& state = answer["state"];
        EXPECT_EQ(state["name"], c.name);
        EXPECT_EQ(state["category"], c.category);
        EXPECT_EQ(state["path"], c.path);
        EXPECT_EQ(state["factory"], c.factory);
        EXPECT_EQ(state["program"], c.program);
        EXPECT_EQ(state["dirty"], false);
        EXPECT_TRUE(controller->presets().presetReference.is_object());
        // Shows that the sound was applied and not just the names: the -6 dB stored in the first
        // file has to arrive at parameter 900.
        EXPECT_NEAR(controller->getParamNormalized(900), OlvarenVesh::gainDbToNormalized(c.outputDb), 1e-6);
    }
}

TEST_F(PresetCommands, ALoadWithoutAnAmpKeepsTheDormantAmp) {
    begin();
    const json missingAmp = {{"amp_id", "not_installed"}, {"amp_name", "Far Away"}, {"channel", "Lead"}};
    // The amp section is merged in beside the output one, so the load succeeds but asks for an amp
    // that the catalogue does not have.
    const fs::path withAmp =
        writePreset(userRoot() / "With Amp.veshpreset", presetDocument("With Amp", 0, {{"sections", {{"amp", missingAmp}}}}));
    const fs::path without = userPreset("User", "No Amp");

    const json first = call("load", {text(withAmp)});
    ASSERT_EQ(first["ok"], true) << first.dump();
    ASSERT_FALSE(controller->presets().missingAmp.empty());
    // Copied before the second load, whose file has no amp section and must therefore leave this
    // value as it was.
    const json dormant = controller->presets().dormantAmp;
    EXPECT_TRUE(dormant.is_object());

    const json second = call("load", {text(without)});
    ASSERT_EQ(second["ok"], true);
    EXPECT_EQ(controller->presets().dormantAmp, dormant);
    EXPECT_EQ(second["state"]["missing"], first["state"]["missing"]);
}

TEST_F(PresetCommands, CaptureAnswersTheSectionsOfTheCurrentSound) {
    begin();
    const json sections = call("capture");
    // The sections come back bare, without the "ok" member that the answers to load and step have.
    EXPECT_FALSE(sections.contains("ok"));
    for (const char* key : {"input", "fx_pre", "cab", "fx_post", "output", "chain"}) EXPECT_TRUE(sections.contains(key)) << key;
}

}  // namespace
}  // namespace vesh::test
