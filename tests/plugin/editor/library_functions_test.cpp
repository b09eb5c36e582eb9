// The user IR, capture chain and library page functions, through the bound
// page with the scripted dialog in place of a real one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scripted_file_dialog.h"
#include "plugin/bindings/file_dialogs.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/vesh_bindings.h"
#include "plugin/library/library_listing.h"
#include "plugin/library/library_meta.h"
#include "tests/plugin/editor/page_call.h"
#include "tests/support/recording_xdg_open.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using nlohmann::json;
using Steinberg::IPtr;
using Steinberg::owned;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

namespace {

// Drives the library, user IR and capture chain functions by name through a bound page, as JSON
// requests. The fixture points the library at a temporary folder and installs a scripted dialog,
// which answers with queued paths and counts as cancelled when none is queued. The controller
// subclass records chain calls and returns canned answers, while IR loading and library work run
// against real files. Tests then compare the page's answer with the recorded dialog requests, the
// recorded calls or the files on disk.
class ChainRecorder : public OlvarenVesh::OlvarenVeshController {
public:
    // The call is recorded before the state branch, so reading the state shows up in the record
    // too. Other functions echo their name, which lets a test see whose answer reached the page.
    json veshChain(const std::string& fn, const json& args) override {
        calls.push_back({fn, args});
        if (fn == "state") return state;
        return json{{"fn", fn}};
    }
    struct Call {
        std::string fn;
        json args;
    };
    std::vector<Call> calls;
    json state = json{{"slots", json::array()}};
};

// Builds a 52-byte WAV in memory: mono, 16-bit, 48000 Hz, four samples. The byte rate is 48000 * 2
// = 96000 and the data size 4 * 2 = 8.
std::string monoWav() {
    // Lowest byte first, as RIFF needs. The brace form builds the string from a list of
    // characters, so zero bytes are kept.
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string samples = u16(0x4000) + u16(0x2000) + u16(0) + u16(0);
    const std::string fmt = u16(1) + u16(1) + u32(48000) + u32(96000) + u16(2) + u16(16);
    const std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(8) + samples;
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 16
    // for the data chunk make 44.
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

// Members are built in the order declared, and that order matters: the folder exists before the
// variable that names it, and the controller before the bindings that take its pointer.
class LibraryFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        OlvarenVesh::setFileDialogAnswerer(&dialog);
        bindings.Bind(&page);
    }
    // Removes the pointer to the dialog while that member is still alive; otherwise it would
    // dangle into the next test.
    void TearDown() override { OlvarenVesh::setFileDialogAnswerer(nullptr); }

    // Goes through a full request and strips the resolve script from the reply. A call that does
    // not resolve yields the string "no answer", which fails the comparisons against expected
    // objects.
    json call(const std::string& name, const json& params) { return vesh::test::callPage(page, name, params); }

    TempDir library;
    ScopedEnv libraryDir{"VESH_LIBRARY_DIR", library.path().string()};
    vesh::platform::ScriptedFileDialog dialog;
    IPtr<ChainRecorder> controller = owned(new ChainRecorder());
    OlvarenVesh::VeshBindings bindings{controller.get()};
    vstwebview::Webview page;
};

TEST_F(LibraryFunctions, UserIrSlotsReadTheirArgumentAsTheSlot) {
    const auto wav = library.write("IRs/room.wav", monoWav());
    const auto other = library.write("IRs/other.wav", monoWav());
    std::string error;
    ASSERT_TRUE(controller->loadUserIr(0, wav.string(), error)) << error;
    ASSERT_TRUE(controller->loadUserIr(1, other.string(), error)) << error;

    struct Case {
        json params;
        std::string name;
    };
    // A number is cut towards zero, so 1.9 reads slot 1 and -0.5 slot 0. Text and a missing
    // argument also mean slot 0, and a slot without an IR gives an empty name.
    const Case cases[] = {{json::array({3}), ""},      {json::array({"1"}), "room.wav"}, {json::array(), "room.wav"},
                          {json::array({1.9}), "other.wav"}, {json::array({-0.5}), "room.wav"}};
    for (const Case& c : cases) {
        const json answer = call("getUserIr", c.params);
        EXPECT_EQ(answer["name"], c.name) << c.params;
        EXPECT_EQ(answer.size(), 2u);
    }

    // Nothing is queued, so the dialog is cancelled. The next check shows that slot 0 keeps its
    // IR.
    EXPECT_EQ(call("chooseUserIr", json::array({0})), json({{"cancelled", true}, {"ok", false}}));
    EXPECT_EQ(call("getUserIr", json::array({0}))["path"], wav.string());
    ASSERT_EQ(dialog.requests().size(), 1u);
    EXPECT_EQ(dialog.requests()[0].title, "Load cab impulse response");
    EXPECT_EQ(dialog.requests()[0].fileType.pattern, "*.wav");
    EXPECT_EQ(dialog.requests()[0].fileType.name, "WAV impulse response (*.wav)");
    // With an IR loaded, the dialog starts in that file's folder.
    EXPECT_EQ(dialog.requests()[0].startFolder, wav.parent_path().string());
    EXPECT_FALSE(dialog.requests()[0].save);

    dialog.queue({other.string()});
    EXPECT_EQ(call("chooseUserIr", json::array({7})), json({{"error", "bad cab path"}, {"ok", false}}));
    // This request is a new one, so the dialog is shown before slot 7 is refused.
    EXPECT_EQ(dialog.requests().back().startFolder, "");

    dialog.queue({other.string()});
    EXPECT_EQ(call("chooseUserIr", json::array({2})),
              json({{"name", "other.wav"}, {"ok", true}, {"path", other.string()}}));

    EXPECT_EQ(call("clearUserIr", json::array({2})), json({{"ok", true}}));
    EXPECT_EQ(call("getUserIr", json::array({2}))["path"], "");
    // Clearing a slot out of range is answered as a success, unlike choosing a file for one.
    EXPECT_EQ(call("clearUserIr", json::array({9})), json({{"ok", true}}));

    // Loading by path must not open a dialog, so the request count is compared again after the
    // three calls.
    const auto before = dialog.requests().size();
    EXPECT_EQ(call("loadLibraryIr", json::array({""})), json({{"error", "no file"}, {"ok", false}}));
    EXPECT_EQ(call("loadLibraryIr", json::array({other.string()})),
              json({{"name", "other.wav"}, {"ok", true}, {"path", other.string()}, {"slot", 0}}));
    EXPECT_EQ(call("loadLibraryIr", json::array({(library / "IRs/none.wav").string(), 1}))["ok"], false);
    EXPECT_EQ(dialog.requests().size(), before);
    EXPECT_EQ(call("getUserIrInfo", json::array({0}))["name"], "other.wav");
}

TEST_F(LibraryFunctions, ChainCallsPassTheRestOfTheArguments) {
    // The first argument names the chain function and the rest are handed on, so a lone name
    // arrives with an empty array.
    EXPECT_EQ(call("veshChain", json::array({"state"})), controller->state);
    EXPECT_EQ(controller->calls.back().args, json::array());
    call("veshChain", json::array({"load", "/x/a.nam", 2}));
    EXPECT_EQ(controller->calls.back().fn, "load");
    EXPECT_EQ(controller->calls.back().args, json::array({"/x/a.nam", 2}));

    const std::string captures = (library / "Captures").string();
    struct Case {
        json params;
        std::string start;
        json loadArgs;
    };
    const auto held = library.write("Captures/Packs/lead.nam", "{}");
    // Slot 0 has no capture reference and slot 1 holds a path, which gives the cases below both
    // ways of picking a start folder.
    controller->state = json{{"slots", json::array({json::object(), json{{"ref", {{"path", held.string()}}}}})}};
    // The start folder is that of the capture the slot holds, or else the captures folder, also
    // for slot 8, which the state does not list. Missing indexes are passed to the load as -1.
    const Case cases[] = {
        {json::array(), captures, json::array({"/c/new.nam", -1, -1})},
        {json::array({1, 0}), held.parent_path().string(), json::array({"/c/new.nam", 1, 0})},
        {json::array({0}), captures, json::array({"/c/new.nam", 0, -1})},
        {json::array({8}), captures, json::array({"/c/new.nam", 8, -1})},
    };
    std::filesystem::create_directories(captures);
    for (const Case& c : cases) {
        // The file need not exist, because the recorder never opens it.
        dialog.queue({"/c/new.nam"});
        EXPECT_EQ(call("veshChainChoose", c.params), json({{"fn", "load"}})) << c.params;
        EXPECT_EQ(dialog.requests().back().startFolder, c.start) << c.params;
        EXPECT_EQ(dialog.requests().back().title, "Load a NAM capture into the chain");
        EXPECT_EQ(dialog.requests().back().fileType.pattern, "*.nam");
        EXPECT_EQ(controller->calls.back().args, c.loadArgs) << c.params;
    }
    // Cleared so that the count covers the cancelled call alone: it reads the state for the start
    // folder and must not go on to load.
    controller->calls.clear();
    EXPECT_EQ(call("veshChainChoose", json::array()), json({{"cancelled", true}, {"ok", false}}));
    ASSERT_EQ(controller->calls.size(), 1u);
    EXPECT_EQ(controller->calls[0].fn, "state");
}

TEST_F(LibraryFunctions, ListingAndSearchNeedAKindWord) {
    library.write("Captures/a.nam", "{}");
    EXPECT_EQ(call("libList", json::array({"capture"}))["files"].size(), 1u);
    // The folder name "Captures" is no kind word; "capture", "captures" and "ir" are the words
    // used with success in these tests. Numbers and null are refused the same way.
    for (const char* name : {"libList", "libSearch"})
        for (const json& kind : {json("Captures"), json(0), json()})
            EXPECT_EQ(call(name, json::array({kind, ""})), json({{"error", "kind"}})) << name << kind;

    ASSERT_TRUE(OlvarenVesh::setLibraryFavorite(OlvarenVesh::kLibraryCaptures, "a.nam", false));
    const json found = call("libSearch", json::array({"captures", "a"}));
    // Arguments left out of the page call stand for false, an empty string and a limit of 300.
    EXPECT_EQ(found, OlvarenVesh::searchLibrary(OlvarenVesh::kLibraryCaptures, "a", false, "", 300));
    EXPECT_EQ(call("libInfo", json::array())["capturesExist"], true);
    EXPECT_EQ(call("libInfo", json::array())["irsExist"], false);
}

TEST_F(LibraryFunctions, MissingFlagOrTagListStoresTheDefaults) {
    library.write("IRs/r.wav", monoWav());
    const json set = {{"fav", true}, {"tags", json::array({"Live", "Amp"})}};
    struct Case {
        const char* name;
        json params;
        json meta;
    };
    const json unset = {{"fav", false}, {"tags", json::array({"Live", "Amp"})}};
    const json untagged = {{"fav", true}, {"tags", json::array()}};
    // A missing flag or tag list does not mean "leave as is": the first stores false, the second
    // an empty list. The half that the call does not concern must stay as it was.
    const Case cases[] = {{"libSetFavorite", json::array({"ir", "r.wav"}), unset},
                          {"libSetFavorite", json::array({"ir", "r.wav", 0}), unset},
                          {"libSetTags", json::array({"ir", "r.wav", "Live"}), untagged},
                          {"libSetTags", json::array({"ir", "r.wav"}), untagged}};
    for (const Case& c : cases) {
        // Both halves are set afresh for each row, since otherwise a default left by the row
        // before could hide a call that did nothing. The 3 in the tag list is dropped as it is not
        // text.
        ASSERT_EQ(call("libSetFavorite", json::array({"ir", "r.wav", true}))["ok"], true);
        ASSERT_EQ(call("libSetTags", json::array({"ir", "r.wav", json::array({"Live", 3, "Amp"})}))["meta"], set);
        EXPECT_EQ(call(c.name, c.params), json({{"meta", c.meta}, {"ok", true}})) << c.params;
    }
    EXPECT_EQ(call("libSetTags", json::array({"IRs", "r.wav", json::array()})), json({{"ok", false}}));
    EXPECT_EQ(call("libTags", json::array()), OlvarenVesh::libraryTags());
}

TEST_F(LibraryFunctions, ExportNeedsASelectionAndImportReadsNothingWhenCancelled) {
    struct Case {
        json items;
        bool dialogShown;
    };
    // An item counts when its kind is an accepted word and its rel is not of a wrong type. A
    // missing rel still counts, as the last row shows, while a missing kind does not.
    const Case cases[] = {
        {json::array(), false},
        {json::array({{{"kind", "Captures"}, {"rel", "a.nam"}}, 4, {{"rel", "b.nam"}}}), false},
        {json::array({{{"kind", 1}, {"rel", "a.nam"}}, {{"kind", "ir"}, {"rel", 5}}}), false},
        {json::array({{{"kind", "ir"}}}), true},
    };
    for (const Case& c : cases) {
        // The requests pile up over the rows, so each row is judged by the growth of the count.
        const auto before = dialog.requests().size();
        const json answer = call("libExport", json::array({c.items}));
        EXPECT_EQ(dialog.requests().size(), before + (c.dialogShown ? 1 : 0)) << c.items;
        EXPECT_EQ(answer, c.dialogShown ? json({{"cancelled", true}, {"ok", false}})
                                        : json({{"error", "nothing selected"}, {"ok", false}}))
            << c.items;
    }
    const auto& saved = dialog.requests().back();
    EXPECT_TRUE(saved.save);
    EXPECT_EQ(saved.title, "Export captures and IRs");
    EXPECT_EQ(saved.proposedName, "OlvarenVesh library.zip");
    EXPECT_EQ(saved.defaultExtension, "zip");
    EXPECT_EQ(saved.fileType.name, "Library zip (*.zip)");
    EXPECT_EQ(saved.startFolder, library.path().string());

    EXPECT_EQ(call("libImport", json::array()), json({{"cancelled", true}, {"ok", false}}));
    EXPECT_EQ(dialog.requests().back().title, "Import captures and IRs");
    EXPECT_FALSE(dialog.requests().back().save);
    // A cancelled import must leave no new folder behind in the library.
    EXPECT_FALSE(std::filesystem::exists(library / "Library"));
}

TEST_F(LibraryFunctions, RevealOpensOnlyFoldersInsideTheLibrary) {
    library.write("Captures/Packs/x.nam", "{}");
    const std::string captures = (library / "Captures").string();
    struct Case {
        const char* kind;
        const char* folder;
        std::string opened;
    };
    // The IRs folder does not exist yet: its parent, the library root, opens.
    const Case cases[] = {
        {"captures", "/etc/x", captures},
        {"captures", "../..", captures},
        {"captures", "Packs/Missing", (library / "Captures/Packs").string()},
        {"ir", "", library.path().string()},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so the first recorded call belongs to that row.
        vesh::test::RecordingXdgOpen xdg;
        EXPECT_EQ(call("libReveal", json::array({c.kind, c.folder})), json({{"ok", true}, {"path", c.opened}}))
            << c.folder;
        EXPECT_EQ(xdg.firstCall(), (std::vector<std::string>{"1", c.opened}));
    }
    // Revealing a path must not create it.
    EXPECT_FALSE(std::filesystem::exists("/etc/x"));
    EXPECT_EQ(call("libReveal", json::array({"caps"})), json({{"ok", false}}));
}

TEST(LibraryFunctionsNoRoot, RevealWithoutLibraryRootSaysSo) {
    ScopedEnv noLibrary{"VESH_LIBRARY_DIR", std::nullopt};
    ScopedEnv noHome{"HOME", std::nullopt};
    ScopedEnv noDocs{"XDG_DOCUMENTS_DIR", std::nullopt};
    IPtr<ChainRecorder> controller = owned(new ChainRecorder());
    // The variables are cleared before this question is asked. Where a root is found all the same,
    // the case under test cannot arise, so the test is skipped.
    if (!OlvarenVesh::libraryRoot().empty()) GTEST_SKIP() << "a library root is found without HOME";
    OlvarenVesh::VeshBindings bindings{controller.get()};
    vstwebview::Webview page;
    bindings.Bind(&page);
    // Searches the raw script, because callPage would turn any reply other than a resolve into "no
    // answer" and lose the message.
    EXPECT_NE(page.dispatch(R"({"id":1,"method":"libReveal","params":["ir"]})").find("no library folder"),
              std::string::npos);
}

}  // namespace
