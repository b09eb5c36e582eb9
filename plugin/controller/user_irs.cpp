/*
 * Holds the user IR slots and answers the library commands that fill or describe them. Path, file
 * reference and relink note of a slot sit in three arrays under the same index and have to change
 * together. loadUserIr checks its input, updates the arrays, tells the processor and marks the
 * host's state dirty. restoreSlot fills the same arrays from a stored record without checks,
 * message or dirty mark.
 */
#include <filesystem>
#include <system_error>
#include <utility>

#include "dsp/ir/wav_data.h"
#include "plugin/controller/command_args.h"
#include "plugin/controller/controller_library.h"
#include "plugin/controller/interfaces/library_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/library/library_meta.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Counts bytes of UTF-8, not characters.
constexpr std::size_t kMaxIrPathBytes = 4096;

bool validSlot(int slot) { return slot >= 0 && slot < ControllerLibrary::kUserIrSlots; }

}  // namespace

nlohmann::json ControllerLibrary::libraryCall(const std::string& fn, const nlohmann::json& args) {
    if (fn == "loadUserIr") {
        std::string error;
        // The two commands order their arguments differently: loadUserIr takes the path first and
        // the slot second, getUserIrInfo only the slot.
        const bool ok = loadUserIr(intArg(args, 1), stringArg(args, 0), error);
        return nlohmann::json{{"error", ok ? std::string() : error}, {"ok", ok}};
    }
    if (fn == "getUserIrInfo") return userIrInfo(intArg(args, 0));
    return nlohmann::json{{"error", "unknown function"}, {"ok", false}};
}

// An empty path clears the slot: it skips the file check and the recent list, but the processor is
// still told. The checks come before the first change, so a refused call leaves the slot as it
// was.
bool ControllerLibrary::loadUserIr(int slot, const std::string& path, std::string& error) {
    if (!validSlot(slot)) {
        error = "bad cab path";
        return false;
    }
    if (path.size() > kMaxIrPathBytes) {
        error = "path too long";
        return false;
    }
    if (!path.empty()) {
        // The samples read here are dropped. The load only proves that the file can be used and
        // supplies the error text; the processor gets the path and the reference, not the audio.
        vesh::dsp::WavData checked;
        if (!vesh::dsp::loadWavFile(pathFromUtf8(path), checked, error)) return false;
    }

    const auto i = static_cast<std::size_t>(slot);
    const FileRef ref = path.empty() ? FileRef{} : makeFileRef(kLibraryIrs, pathFromUtf8(path), true);
    userIrPaths[i] = path;
    userIrRefs[i] = ref;
    userIrRelinkNotes[i].clear();
    if (!path.empty()) noteRecentFile(kLibraryIrs, ref);

    // By default dump throws on text that is not UTF-8; the replace handler writes a substitute
    // character instead, so the message can still be built.
    const std::string json = fileRefToJson(ref).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    IPtr<IMessage> message = host_.newMessage();
    if (message && message->getAttributes()) {
        message->setMessageID("VeshUserIrPath");
        IAttributeList* attributes = message->getAttributes();
        attributes->setBinary("path", path.data(), static_cast<uint32>(path.size()));
        attributes->setInt("slot", slot);
        attributes->setBinary("json", json.data(), static_cast<uint32>(json.size()));
        host_.sendToProcessor(message);
    }
    host_.markDirty();
    error.clear();
    return true;
}

// A bad slot or an empty one yields just an empty name and path; "missing", "relinked" and "rel"
// appear for a filled slot only.
nlohmann::json ControllerLibrary::userIrInfo(int slot) const {
    const std::string path = userIrPath(slot);
    const std::filesystem::path file = pathFromUtf8(path);
    nlohmann::json info{{"name", path.empty() ? std::string() : pathToUtf8(file.filename())}, {"path", path}};
    if (validSlot(slot) && !path.empty()) {
        const auto i = static_cast<std::size_t>(slot);
        std::error_code ec;
        // With the error code this call does not throw, and a file that cannot be examined counts
        // as missing.
        info["missing"] = !std::filesystem::is_regular_file(file, ec);
        info["relinked"] = userIrRelinkNotes[i];
        info["rel"] = userIrRefs[i].rel;
    }
    return info;
}

std::string ControllerLibrary::userIrPath(int slot) const {
    return validSlot(slot) ? userIrPaths[static_cast<std::size_t>(slot)] : std::string();
}

// The index is not checked, so the caller must keep it below kUserIrSlots. The path is copied
// before the record is moved from.
void ControllerLibrary::restoreSlot(std::size_t slot, FileRef record, const std::string& relinkNote) {
    userIrRelinkNotes[slot] = relinkNote;
    userIrPaths[slot] = record.path;
    userIrRefs[slot] = std::move(record);
}

}  // namespace OlvarenVesh
