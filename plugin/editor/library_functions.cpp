/*
 * Carries out the page's requests on user IR slots, the capture chain and the library folders.
 * Arguments are read by position with defaults, and bad ones lead to an error answer or a skipped
 * element. Functions with a file dialog return the cancelled answer when no path comes back,
 * before anything is loaded, imported or exported. Results are JSON objects, mostly with "ok", and
 * paths cross between UTF-8 text for the page and filesystem paths here.
 */
#include "plugin/editor/library_functions.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/open_uri.h"
#include "plugin/bindings/binding_args.h"
#include "plugin/bindings/library_dialogs.h"
#include "plugin/controller/interfaces/chain_commands.h"
#include "plugin/controller/interfaces/user_ir_slots.h"
#include "plugin/core/data_folders.h"
#include "plugin/editor/binding_text.h"
#include "plugin/library/library_listing.h"
#include "plugin/library/library_meta.h"
#include "plugin/library/library_paths.h"
#include "plugin/library/library_zip.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

// Has no "error" key, so the page can tell a closed dialog from a real failure, which failed()
// reports with a text.
json cancelled() { return json{{"cancelled", true}, {"ok", false}}; }

json failed(const std::string& error) { return json{{"error", error}, {"ok", false}}; }

// The error_code overload keeps is_directory from throwing. A path that cannot be examined counts
// as not existing.
bool existingFolder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

json uiGetUserIr(UserIrSlots& irs, const json& args) {
    const std::string path = irs.userIrPath(argInt(args, 0, 0));
    return json{{"name", fileNameOf(path)}, {"path", path}};
}

json uiChooseUserIr(UserIrSlots& irs, vstwebview::Webview* webview, const json& args) {
    const int slot = argInt(args, 0, 0);
    // The slot's current file is passed to the dialog as its starting point.
    const std::string path = chooseWavFile(dialogOwner(webview), irs.userIrPath(slot));
    if (path.empty()) return cancelled();
    std::string error;
    // The slot object fills in the error text, which goes to the page as it is.
    if (!irs.loadUserIr(slot, path, error)) return failed(error);
    return json{{"name", fileNameOf(path)}, {"ok", true}, {"path", path}};
}

json uiClearUserIr(UserIrSlots& irs, const json& args) {
    std::string ignored;
    irs.loadUserIr(argInt(args, 0, 0), std::string(), ignored);
    return json{{"ok", true}};
}

// The path is argument 0 and the slot argument 1, unlike the other user IR functions, where the
// slot comes first.
json uiLoadLibraryIr(UserIrSlots& irs, const json& args) {
    const std::string path = bindingArgString(args, 0);
    const int slot = argInt(args, 1, 0);
    if (path.empty()) return failed("no file");
    std::string error;
    if (!irs.loadUserIr(slot, path, error)) return failed(error);
    return json{{"name", fileNameOf(path)}, {"ok", true}, {"path", path}, {"slot", slot}};
}

// Argument 0 is the command and the rest are its parameters, moved down by one: ["load", path, 2,
// 0] calls "load" with [path, 2, 0]. A command without parameters gets an empty array, not null.
json uiVeshChain(ChainCommands& chain, const json& args) {
    json rest = json::array();
    if (args.is_array())
        for (std::size_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
    return chain.veshChain(bindingArgString(args, 0), rest);
}

// Lets the user pick a capture for a chain slot, then issues the same "load" command the page
// could send through uiVeshChain. A missing slot or position is passed on as -1.
json uiVeshChainChoose(ChainCommands& chain, vstwebview::Webview* webview, const json& args) {
    const int slot = argInt(args, 0, -1);
    const int position = argInt(args, 1, -1);
    const json state = chain.veshChain("state", json::array());

    std::string start;
    // Looks for slots[slot].ref.path in the chain state to open the dialog at the file already in
    // that slot. Each level is checked for presence and type, because reading a wrong type from
    // the JSON would throw. Any miss just leaves start empty.
    if (slot >= 0 && slot < 8 && state.is_object()) {
        const auto slots = state.find("slots");
        if (slots != state.end() && slots->is_array() && static_cast<std::size_t>(slot) < slots->size()) {
            const json& entry = (*slots)[static_cast<std::size_t>(slot)];
            if (entry.is_object()) {
                const auto ref = entry.find("ref");
                if (ref != entry.end() && ref->is_object()) {
                    const auto path = ref->find("path");
                    if (path != ref->end() && path->is_string()) start = path->get<std::string>();
                }
            }
        }
    }
    // With no current file to start from, the dialog opens at the library's captures folder.
    if (start.empty()) start = pathToUtf8(libraryKindFolder(kLibraryCaptures));

    const std::string path = runFileDialog(dialogRequest(kChainCaptureDialog, dialogOwner(webview), start));
    if (path.empty()) return cancelled();
    // The chain's own answer is returned unchanged, so success and failure take whatever form
    // "load" gives them.
    return chain.veshChain("load", json::array({path, slot, position}));
}

json uiLibInfo() {
    const auto captures = libraryKindFolder(kLibraryCaptures);
    const auto irs = libraryKindFolder(kLibraryIrs);
    return json{{"captures", pathToUtf8(captures)},
                {"capturesExist", existingFolder(captures)},
                {"irs", pathToUtf8(irs)},
                {"irsExist", existingFolder(irs)},
                {"root", pathToUtf8(libraryRoot())}};
}

json uiLibList(const json& args) {
    // Left unset until argLibraryKind succeeds, so it must not be read on the failure path. The
    // same holds wherever a kind is parsed below.
    LibraryKind kind;
    if (!argLibraryKind(args, 0, kind)) return json{{"error", "kind"}};
    return listLibrary(kind, bindingArgString(args, 1));
}

json uiLibSearch(const json& args) {
    LibraryKind kind;
    if (!argLibraryKind(args, 0, kind)) return json{{"error", "kind"}};
    // The text, flag and second text are optional. The result limit of 300 is fixed here and
    // cannot be raised by the page.
    return searchLibrary(kind, bindingArgString(args, 1), argBool(args, 2, false), bindingArgString(args, 3), 300);
}

// A missing or non-boolean flag stores false, and anything but an array
// stores an empty tag list: the page clears an item by leaving them out.
json uiLibSetFavorite(const json& args) {
    LibraryKind kind;
    if (!argLibraryKind(args, 0, kind)) return json{{"ok", false}};
    const std::string rel = bindingArgString(args, 1);
    const bool ok = setLibraryFavorite(kind, rel, argBool(args, 2, false));
    // The metadata is read after the set call, so the page gets the item's state as it stands now,
    // even when ok is false.
    return json{{"meta", libraryItemMeta(kind, rel)}, {"ok", ok}};
}

json uiLibSetTags(const json& args) {
    LibraryKind kind;
    if (!argLibraryKind(args, 0, kind)) return json{{"ok", false}};
    const std::string rel = bindingArgString(args, 1);
    std::vector<std::string> tags;
    // Elements that are not strings are dropped one by one, so ["clean", 5, "lead"] stores "clean"
    // and "lead".
    if (args.is_array() && args.size() > 2 && args[2].is_array())
        for (const json& tag : args[2])
            if (tag.is_string()) tags.push_back(tag.get<std::string>());
    const bool ok = setLibraryTags(kind, rel, tags);
    return json{{"meta", libraryItemMeta(kind, rel)}, {"ok", ok}};
}

json uiLibImport(vstwebview::Webview* webview) {
    const std::string start = pathToUtf8(libraryRoot());
    const std::string path = runFileDialog(dialogRequest(kLibraryImportDialog, dialogOwner(webview), start));
    if (path.empty()) return cancelled();
    return importLibraryZip(pathFromUtf8(path));
}

// Takes a list of {kind, rel} objects. Malformed elements are skipped and the others are still
// exported.
json uiLibExport(vstwebview::Webview* webview, const json& args) {
    std::vector<LibraryItemRef> items;
    if (args.is_array() && !args.empty() && args[0].is_array()) {
        for (const json& element : args[0]) {
            if (!element.is_object()) continue;
            const auto kindText = element.find("kind");
            if (kindText == element.end() || !kindText->is_string()) continue;
            LibraryKind kind;
            if (!parseLibraryKind(kindText->get<std::string>(), kind)) continue;
            const auto rel = element.find("rel");
            // A missing "rel" is accepted and becomes an empty text, but one of another type drops
            // the element.
            if (rel != element.end() && !rel->is_string()) continue;
            items.push_back({kind, rel == element.end() ? std::string() : rel->get<std::string>()});
        }
    }
    // Checked before the dialog, so the user is not asked for a file name when there is nothing to
    // write.
    if (items.empty()) return failed("nothing selected");

    const std::string start = pathToUtf8(libraryRoot());
    const std::string path = runFileDialog(dialogRequest(kLibraryExportDialog, dialogOwner(webview), start));
    if (path.empty()) return cancelled();
    return exportLibraryZip(pathFromUtf8(path), items);
}

json uiLibReveal(const json& args) {
    LibraryKind kind;
    if (!argLibraryKind(args, 0, kind)) return json{{"ok", false}};
    // An empty root means there is nothing to join a sub-folder to, so this is answered before any
    // path is built.
    const auto root = libraryKindFolder(kind);
    if (root.empty()) return failed("no library folder");

    // Only a safe relative text may name a sub-folder: an absolute one would
    // replace the root when joined.
    const std::string folder = bindingArgString(args, 1);
    std::filesystem::path target = root;
    if (!folder.empty() && isSafeRelativePath(folder)) target = root / pathFromUtf8(folder);
    // The page may name a file. For "a/b.wav" the target is not a folder, so the folder "a" that
    // holds it is opened.
    if (!existingFolder(target)) target = target.parent_path();

    std::error_code ignored;
    // Creates the folder if it is still missing, so the file manager has something to show. The
    // error_code overload avoids an exception.
    std::filesystem::create_directories(target, ignored);
    std::string message;
    vesh::platform::openUri(pathToUtf8(target), message);
    return json{{"ok", true}, {"path", pathToUtf8(target)}};
}

}  // namespace OlvarenVesh
