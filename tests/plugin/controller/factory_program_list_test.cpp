// The factory presets as the host's program list and its parameter 102.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "sdk/vst3/vst/unit_info.h"
#include "tests/plugin/controller/preset_command_support.h"
#include "tests/plugin/controller/state_test_support.h"

namespace vesh::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Steinberg::Vst::Host::HandlerCall;

class FactoryProgramList : public PresetCommandTest {
protected:
    // Counts begin and perform calls but not the end of a gesture, so one complete edit adds two.
    // The tests compare the result with zero, and they clear the handler first so that setup calls
    // don't count.
    int hostEditsOf(Steinberg::Vst::ParamID id) const {
        int n = 0;
        for (const HandlerCall& call : handler->calls())
            if (call.id == id && (call.kind == HandlerCall::kPerformEdit || call.kind == HandlerCall::kBeginEdit)) ++n;
        return n;
    }
    double program() { return controller->getParamNormalized(102); }
};

TEST_F(FactoryProgramList, WithoutFactoryPresetsThereIsNoList) {
    begin();
    EXPECT_EQ(controller->getParameterObject(102), nullptr);
    EXPECT_EQ(controller->getUnitCount(), 0);
    EXPECT_EQ(controller->getProgramListCount(), 0);
    // Called directly, as there is no parameter 102 whose change could lead here. With an empty
    // list the value must not be turned into an index.
    controller->selectFactoryProgram(0.5);
    EXPECT_EQ(controller->presets().programIndex, -1);
}

TEST_F(FactoryProgramList, ASinglePresetIsProgramZero) {
    factoryPreset("Clean", "Glass", 1);
    begin();
    ASSERT_NE(controller->getParameterObject(102), nullptr);
    for (double v : {0.0, 0.4, 1.0}) {
        // Put back to -1 in each round, so the 0 expected below has to come from this round's
        // value and not from the one before.
        controller->presets().programIndex = -1;
        controller->setParamNormalized(102, v);
        EXPECT_EQ(controller->presets().programIndex, 0) << v;
        // A list of one has a single position, so 0.4 and 1.0 also end up at 0.0 in the parameter.
        EXPECT_EQ(program(), 0.0);
    }
}

TEST_F(FactoryProgramList, HostsSeeTheListTheUnitAndTheParameter) {
    fourFactoryPresets();
    begin();
    ASSERT_EQ(controller->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    ASSERT_EQ(controller->getProgramListInfo(0, list), Steinberg::kResultTrue);
    // The number 102 is both the list's id and the parameter's id; the unit's programListId below
    // must name it too, since that is how a host connects the unit with its list.
    EXPECT_EQ(list.id, 102);
    EXPECT_EQ(text16(list.name), "Factory Presets");
    EXPECT_EQ(list.programCount, 4);
    // Glass stands before Chime, so the order inside a folder is not alphabetical. The index of a
    // name here is the program number used throughout these tests.
    const char* names[] = {"Clean - Glass", "Clean - Chime", "Drive - Crunch", "Drive - Lead"};
    for (int i = 0; i < 4; ++i) {
        Steinberg::Vst::String128 name{};
        ASSERT_EQ(controller->getProgramName(102, i, name), Steinberg::kResultTrue);
        EXPECT_EQ(text16(name), names[i]);
    }

    ASSERT_EQ(controller->getUnitCount(), 1);
    Steinberg::Vst::UnitInfo unit{};
    ASSERT_EQ(controller->getUnitInfo(0, unit), Steinberg::kResultTrue);
    EXPECT_EQ(unit.id, 0);
    // In VST 3, unit 0 is the root and -1 means that it has no parent.
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(unit.programListId, 102);
    EXPECT_EQ(text16(unit.name), "Root");

    Steinberg::Vst::ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfoByTag(102, info), Steinberg::kResultOk);
    EXPECT_EQ(text16(info.title), "Factory Preset");
    EXPECT_EQ(text16(info.shortTitle), "Preset");
    // The step count is one less than the number of programs: four programs lie at 0, 1/3, 2/3 and
    // 1. That is why 2/3 shows the third name below.
    EXPECT_EQ(info.stepCount, 3);
    EXPECT_EQ(info.unitId, 0);
    using PI = Steinberg::Vst::ParameterInfo;
    // Compared as a whole, so an additional flag fails the test just as a missing one does.
    EXPECT_EQ(info.flags, PI::kCanAutomate | PI::kIsList | PI::kIsProgramChange);
    EXPECT_EQ(valueText(102, 2.0 / 3.0), "Drive - Crunch");
}

TEST_F(FactoryProgramList, HostValuesSelectProgramsAndTheCurrentOneIsNotReloaded) {
    fourFactoryPresets();
    begin();
    const char* expected[] = {"Glass", "Chime", "Crunch", "Lead"};
    // Program i of four lies at i / 3. The preset's name is expected without the folder that the
    // program list puts in front of it.
    const double values[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        controller->setParamNormalized(102, values[i]);
        EXPECT_EQ(controller->presets().programIndex, i);
        EXPECT_EQ(controller->presets().presetName, expected[i]);
    }
    // Choosing program 3 again loads nothing: the notes a load would reset stay.
    controller->presets().presetNotes = {"kept"};
    controller->setParamNormalized(102, 1.0);
    EXPECT_EQ(controller->presets().presetNotes, std::vector<std::string>{"kept"});
}

TEST_F(FactoryProgramList, AProgramThatFailsToLoadIsNoProgram) {
    fourFactoryPresets();
    begin();
    // The file is valid while begin() runs and is overwritten afterwards, so choosing the program
    // meets a file that can no longer be read as a preset.
    std::ofstream(factoryRoot() / "Drive" / "Crunch.veshpreset", std::ios::trunc) << "broken";
    controller->setParamNormalized(102, 2.0 / 3.0);
    EXPECT_EQ(controller->presets().programIndex, -1);
    EXPECT_EQ(controller->presets().presetPath, "");
}

TEST_F(FactoryProgramList, EditorLoadsMoveTheProgramWithoutAHostEdit) {
    fourFactoryPresets();
    begin();
    // Drops the calls made during setup, so the count of host edits below covers the load alone.
    handler->clear();
    const json answer = call("load", {text(factoryRoot() / "Drive" / "Crunch.veshpreset")});
    ASSERT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["state"]["program"], 2);
    EXPECT_DOUBLE_EQ(program(), 2.0 / 3.0);
    EXPECT_EQ(hostEditsOf(102), 0);
    // The sync went around the routing: a second load would have reset these.
    controller->presets().presetNotes = {"kept"};
    controller->setParamNormalized(102, 2.0 / 3.0);
    EXPECT_EQ(controller->presets().presetNotes, std::vector<std::string>{"kept"});

    // A user preset is no factory program, so the index becomes -1. The parameter has no position
    // for "none", as each of its steps is a program, and therefore stays at 2/3.
    const fs::path user = userPreset("User", "Mine");
    ASSERT_EQ(call("load", {text(user)})["ok"], true);
    EXPECT_EQ(controller->presets().programIndex, -1);
    EXPECT_DOUBLE_EQ(program(), 2.0 / 3.0);
}

TEST_F(FactoryProgramList, SaveLeavesTheParameterButNotTheIndex) {
    fourFactoryPresets();
    begin();
    ASSERT_EQ(call("load", {text(factoryRoot() / "Clean" / "Chime.veshpreset")})["ok"], true);
    ASSERT_EQ(call("saveAs", {"Mine"})["ok"], true);
    // After the save the current preset is the user's "Mine", no longer program 1. The parameter
    // keeps 1/3, Chime's position, for the same reason as after loading a user preset.
    EXPECT_EQ(controller->presets().programIndex, -1);
    EXPECT_DOUBLE_EQ(program(), 1.0 / 3.0);
}

// A saved "program" the list no longer has leaves 102 where the host put
// it, and the index is read from there; one inside the list moves 102
// without loading that preset; -1 (none chosen) stays none.
TEST_F(FactoryProgramList, ARestoredProgramIsTakenOnlyInsideTheList) {
    factoryPreset("Clean", "Glass", 1);
    factoryPreset("Clean", "Chime", 2);
    factoryPreset("Drive", "Crunch", 1);
    begin();
    // Three programs lie at 0, 0.5 and 1, so 0.5 is program 1. This is the starting point for the
    // first restore below.
    controller->setParamNormalized(102, 0.5);
    ASSERT_EQ(controller->presets().programIndex, 1);
    // The state holds the single key "program", so a change after the restore cannot come from
    // another saved value.
    auto restore = [&](const json& program) {
        const std::string text = json{{"program", program}}.dump();
        StateBytes bytes;
        bytes.i32(('O' << 24) | ('V' << 16) | ('R' << 8) | 'G').i32(2).text(text);
        return controller->setState(streamOf(bytes.b).get());
    };
    struct Case {
        json program;
        int index;
        double parameter;
    };
    // The cases share one controller, so their order matters. 5 is past the end and "2" is text,
    // so both leave 0.5 alone and read index 1 from it. 2 moves the parameter to 1.0 and 0 moves
    // it to 0.0. 3 is the first number past the end: the parameter stays at the 0.0 left by the
    // case before, which gives index 0.
    const Case cases[] = {{5, 1, 0.5}, {-1, -1, 0.5}, {"2", 1, 0.5}, {2, 2, 1.0}, {0, 0, 0.0}, {3, 0, 0.0}};
    for (const Case& c : cases) {
        handler->clear();
        ASSERT_EQ(restore(c.program), Steinberg::kResultOk) << c.program;
        EXPECT_EQ(controller->presets().programIndex, c.index) << c.program;
        EXPECT_DOUBLE_EQ(program(), c.parameter) << c.program;
        EXPECT_EQ(hostEditsOf(102), 0) << c.program;
        EXPECT_EQ(controller->presets().presetName, "") << "no program is loaded: " << c.program;
    }
}

// A session saved with no factory program chosen reopens with none chosen,
// so every program, the first included, loads when picked.
TEST_F(FactoryProgramList, NoProgramSurvivesARestoreAndAnyProgramLoadsAfterIt) {
    fourFactoryPresets();
    begin();
    // The index says "none" while the parameter's 0.0 is also the position of program 0. An index
    // read back from the parameter would make Glass count as current, and picking it would then
    // load nothing.
    ASSERT_EQ(controller->presets().programIndex, -1);
    ASSERT_DOUBLE_EQ(program(), 0.0);
    // EXPECT is used because a fatal ASSERT returns without a value, which a lambda returning
    // bytes cannot do.
    auto save = [&] {
        Steinberg::IPtr<Steinberg::Vst::Host::MemoryStream> s = Steinberg::owned(new Steinberg::Vst::Host::MemoryStream());
        EXPECT_EQ(controller->getState(s.get()), Steinberg::kResultOk);
        return s->bytes();
    };
    const auto saved = save();
    // Searches the raw bytes, so the text must be written without a space after the colon.
    ASSERT_NE(std::string(saved.begin(), saved.end()).find(R"("program":-1)"), std::string::npos);

    struct Case {
        double value;
        const char* name;
    };
    // The second round begins with Glass loaded by the first, so there the restore has to take a
    // chosen program back to none.
    for (const Case& c : {Case{0.0, "Glass"}, Case{2.0 / 3.0, "Crunch"}}) {
        ASSERT_EQ(controller->setState(streamOf(saved).get()), Steinberg::kResultOk);
        EXPECT_EQ(controller->presets().programIndex, -1) << c.name;
        EXPECT_EQ(save(), saved) << c.name;
        controller->setParamNormalized(102, c.value);
        EXPECT_EQ(controller->presets().presetName, c.name);
    }
}

}  // namespace
}  // namespace vesh::test
