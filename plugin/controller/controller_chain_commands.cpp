// The chain dispatcher the editor and the VeshChain request reach, its
// functions, and the two messages that carry every change to the processor.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/capture/capture_model.h"
#include "engine/capture/nam_file_info.h"
#include "plugin/chain/capture_file_reader.h"
#include "plugin/chain/capture_metadata.h"
#include "plugin/controller/controller_chain.h"
#include "plugin/controller/interfaces/chain_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/library/library_meta.h"
#include "plugin/processor/processor_messages.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

// Counted in UTF-8 bytes, not characters.
constexpr std::size_t kMaxChainPath = 4096;

// Invalid UTF-8, possible in a path, is written as the replacement character; the default handler
// would throw in the middle of a change.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

int positionOf(const std::vector<int>& order, int slot) {
    const auto it = std::find(order.begin(), order.end(), slot);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

// Positions past the end append: inserting at 99 in a list of three puts the slot fourth. Callers
// pass only non-negative positions.
void insertAt(std::vector<int>& order, int slot, int position) {
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(position), order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), slot);
}

}  // namespace

int chainArgInt(const json& args, std::size_t index, int fallback) {
    if (!args.is_array() || args.size() <= index) return fallback;
    const json& v = args[index];
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return static_cast<int>(std::clamp<std::int64_t>(i, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
    }
    if (v.is_number_unsigned())
        return static_cast<int>(std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    if (v.is_number_float()) {
        // Truncated like a cast, but kept inside int so no value is undefined.
        const double d = v.get<double>();
        if (std::isnan(d)) return fallback;
        return static_cast<int>(std::clamp(d, static_cast<double>(std::numeric_limits<int>::min()),
                                           static_cast<double>(std::numeric_limits<int>::max())));
    }
    return fallback;
}

std::string chainArgString(const json& args, std::size_t index) {
    if (!args.is_array() || args.size() <= index || !args[index].is_string()) return "";
    return args[index].get<std::string>();
}

json chainErrorReply(const std::string& message) { return json{{"ok", false}, {"error", message}}; }

json ControllerChain::replyWithChainState(json reply) {
    reply["state"] = chainState();
    return reply;
}

// A slot number out of range sends nothing, yet the state is still marked dirty.
void ControllerChain::sendChainSlot(int slot) {
    if (slot >= 0 && slot < kChainSlots) {
        const FileRef& ref = chainSlotFiles[static_cast<std::size_t>(slot)];
        // A slot without a file identity travels as {}, so loading and emptying a slot share one
        // message format.
        const std::string text = compact(fileRefHasIdentity(ref) ? fileRefToJson(ref) : json::object());
        IPtr<IMessage> message = host_.newMessage();
        if (message && message->getAttributes()) {
            message->setMessageID(kChainSlotMessage);
            message->getAttributes()->setInt("slot", slot);
            // The size goes with the bytes and no terminator is included, so a receiver must not
            // treat the data as a C string.
            message->getAttributes()->setBinary("json", text.data(), static_cast<uint32>(text.size()));
            host_.sendToProcessor(message);
        }
    }
    host_.markDirty();
}

void ControllerChain::sendChainOrder() {
    const std::string text = compact(json(chainOrder));
    IPtr<IMessage> message = host_.newMessage();
    if (message && message->getAttributes()) {
        message->setMessageID(kChainOrderMessage);
        message->getAttributes()->setBinary("json", text.data(), static_cast<uint32>(text.size()));
        host_.sendToProcessor(message);
    }
    host_.markDirty();
}

// Everything that can fail, from reading the file to finding a slot, comes before the first change
// to slots, parameters or order. A failed load therefore leaves the chain as it was, and new
// checks belong above the group edit.
bool ControllerChain::loadChainSlot(const std::string& utf8Path, int slot, int position, std::string* error,
                                          int* chosenSlot) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (utf8Path.empty()) return fail("no file");
    if (utf8Path.size() > kMaxChainPath) return fail("path too long");

    std::string text;
    std::string message;
    if (!readCaptureFile(utf8Path, text, message)) return fail(message);
    vesh::NamFileInfo scratch;
    if (!vesh::inspectNamFile(text, &scratch, &message)) return fail(message);
    std::unique_ptr<vesh::CaptureModel> model;
    try {
        // This model is a trial build: it shows that the capture can be constructed and supplies
        // the metadata and sample rate stored below. It is destroyed on return, and the processor
        // receives only the file reference.
        model = vesh::CaptureModel::create(text, 48000.0, 64, 1.0f, &message);
    } catch (...) {
        model.reset();
        if (message.empty()) message = "the capture could not be built";
    }
    if (!model) return fail(message);

    // Any slot outside 0..7, such as the -1 used when the argument is absent, asks for the first
    // free one. Free means having no path and also not being listed in the order, so a listed slot
    // whose path is empty is passed over.
    if (slot < 0 || slot >= kChainSlots) {
        slot = -1;
        for (int s = 0; s < kChainSlots && slot < 0; ++s)
            if (chainSlotFiles[static_cast<std::size_t>(s)].path.empty() && positionOf(chainOrder, s) < 0) slot = s;
        if (slot < 0)
            return fail("all " + std::to_string(kChainSlots) + " NAM slots are in use -- remove one first");
    }
    const auto index = static_cast<std::size_t>(slot);
    // Must be read before the file reference is overwritten below; it decides whether the slot's
    // parameters are reset.
    const bool wasEmpty = chainSlotFiles[index].path.empty();

    FileRef ref = makeFileRef(kLibraryCaptures, pathFromUtf8(utf8Path), false);
    // The hash covers the text that was just inspected and built, so it describes exactly the
    // content that passed the checks.
    ref.hash = contentHash(text.data(), text.size());
    ref.sample_rate = model->info().sampleRate;
    ref.arbitrary_rate = model->info().arbitraryRate;

    const bool group = host_.beginGroupEdit();
    // Only a slot that was empty gets default parameters; replacing the file in an occupied slot
    // keeps its settings.
    if (wasEmpty) {
        for (int j = 0; j < kChainSlotParams; ++j) {
            // Slots are 16 ids apart and use the first nine: slot 2, parameter 3 is 500 + 32 + 3 =
            // 535.
            const ParamID id = kFirstChainSlotParam + kChainSlotParamStride * static_cast<ParamID>(slot) +
                               static_cast<ParamID>(j);
            Parameter* p = host_.parameterObject(id);
            if (!p) continue;
            const ParamValue def = p->getInfo().defaultNormalizedValue;
            // Parameters already at their default are skipped, so the host gets no edit for a
            // value that does not move.
            if (std::fabs(p->getNormalized() - def) < 1e-9) continue;
            host_.beginHostEdit(id);
            host_.storeValue(id, def);
            host_.performHostEdit(id, def);
            host_.endHostEdit(id);
        }
    }

    chainSlotFiles[index] = ref;
    ChainSlotRecord& record = chainSlotRecords[index];
    record.metadata = model->info();
    record.variant = captureSizeClassOfText(text);
    record.valid = true;
    record.error.clear();
    record.relinked.clear();
    // The file goes out before any order that names its slot.
    sendChainSlot(slot);

    const int current = positionOf(chainOrder, slot);
    // A slot already in the chain keeps its place when no position is given. With a position it is
    // taken out first, so the index counts the remaining slots; a new slot without a position goes
    // to the end.
    if (current < 0 || position >= 0) {
        if (current >= 0) chainOrder.erase(chainOrder.begin() + current);
        if (position >= 0)
            insertAt(chainOrder, slot, position);
        else
            chainOrder.push_back(slot);
        sendChainOrder();
    }
    // Closed only if the group was actually opened, to keep begin and end paired.
    if (group) host_.endGroupEdit();
    ++chainRevision;
    noteRecentFile(kLibraryCaptures, ref);
    refreshChainLatency();
    if (chosenSlot) *chosenSlot = slot;
    return true;
}

// Exceptions are turned into error replies here and do not reach the caller. Those replies and the
// one for an unknown function carry no "state", unlike the replies of the commands that change the
// chain.
json ControllerChain::veshChain(const std::string& fn, const json& args) {
    try {
        if (fn == "state") return chainState();
        if (fn == "levels") return chainLevels();
        if (fn == "load") {
            std::string error;
            int chosen = -1;
            const bool ok =
                loadChainSlot(chainArgString(args, 0), chainArgInt(args, 1, -1), chainArgInt(args, 2, -1), &error, &chosen);
            return replyWithChainState({{"ok", ok}, {"error", ok ? std::string() : error}, {"slot", ok ? chosen : -1}});
        }
        if (fn == "remove") {
            const int slot = chainArgInt(args, 0, -1);
            if (slot < 0 || slot >= kChainSlots) return replyWithChainState(chainErrorReply("no such slot"));
            chainSlotFiles[static_cast<std::size_t>(slot)] = FileRef{};
            chainSlotRecords[static_cast<std::size_t>(slot)] = ChainSlotRecord{};
            chainOrder.erase(std::remove(chainOrder.begin(), chainOrder.end(), slot), chainOrder.end());
            // The order goes first here, the reverse of a load, so the slot is out of the order
            // before its empty reference is sent.
            sendChainOrder();
            sendChainSlot(slot);
            ++chainRevision;
            refreshChainLatency();
            return replyWithChainState({{"ok", true}});
        }
        if (fn == "move") {
            const int slot = chainArgInt(args, 0, -1);
            const int position = chainArgInt(args, 1, -1);
            const int current = positionOf(chainOrder, slot);
            if (current < 0 || position < 0) return replyWithChainState(chainErrorReply("not in the chain"));
            // The target index applies to the list without the moved slot: in [0,1,2,3], moving
            // slot 1 to position 2 leaves [0,2,3] and then gives [0,2,1,3].
            chainOrder.erase(chainOrder.begin() + current);
            insertAt(chainOrder, slot, position);
            // A move that ends where it began, such as the last slot sent to 99, sends no message
            // and keeps the revision.
            if (positionOf(chainOrder, slot) != current) {
                sendChainOrder();
                ++chainRevision;
            }
            return replyWithChainState({{"ok", true}});
        }
        if (fn == "setOrder") {
            if (!args.is_array() || args.empty() || !args[0].is_array())
                return replyWithChainState(chainErrorReply("an array of slots"));
            std::vector<int> order;
            for (const json& v : args[0]) {
                if (!v.is_number_integer() && !v.is_number_unsigned()) continue;
                // The range is tested in the value's own signedness before narrowing, so a huge
                // number cannot wrap into a valid slot.
                const bool inRange = v.is_number_unsigned() ? v.get<std::uint64_t>() < kChainSlots
                                                            : v.get<std::int64_t>() >= 0 &&
                                                                  v.get<std::int64_t>() < kChainSlots;
                if (!inRange) continue;
                const int slot = v.get<int>();
                // Slots without a file and repeats are dropped silently; the first mention of a
                // slot sets its place.
                if (chainSlotFiles[static_cast<std::size_t>(slot)].path.empty() || positionOf(order, slot) >= 0)
                    continue;
                order.push_back(slot);
            }
            // Slots the request left out follow in their former order, so this command cannot
            // remove one: chain [0,1,2,3] with request [3,1] becomes [3,1,0,2].
            for (int slot : chainOrder)
                if (positionOf(order, slot) < 0) order.push_back(slot);
            if (order != chainOrder) {
                chainOrder = std::move(order);
                sendChainOrder();
                ++chainRevision;
            }
            return replyWithChainState({{"ok", true}});
        }
        return chainErrorReply("unknown chain function '" + fn + "'");
    } catch (const std::exception& e) {
        return chainErrorReply(e.what());
    } catch (...) {
        return chainErrorReply("chain function failed");
    }
}

}  // namespace OlvarenVesh
