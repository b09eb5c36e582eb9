/*
 * Routes messages that reach the controller: the tuner feed key goes to the tuner, a query to the
 * installed editor factory, and four request ids to the library, preset, chain and MIDI
 * dispatchers. The answer goes into the "result" attribute of the message that carried the
 * request, so it is there when notify returns. Other ids fall through to the base class.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "plugin/controller/editor_factory.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/json_limits.h"
#include "plugin/core/vst_boundary.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr uint32 kMaxFunctionName = 64;
// Arguments are parsed whole: a fixed ceiling keeps a sender from making
// the controller parse without end.
constexpr uint32 kMaxArguments = 16u * 1024u * 1024u;

bool isId(FIDString id, const char* name) { return id && std::strcmp(id, name) == 0; }

void writeResult(IAttributeList& attributes, const std::string& text) {
    attributes.setBinary("result", text.data(), static_cast<uint32>(text.size()));
}

}  // namespace

tresult PLUGIN_API OlvarenVeshController::notify(IMessage* message) {
    return guardedCall([&]() -> tresult {
        if (!message) return EditControllerEx1::notify(message);
        const FIDString id = message->getMessageID();
        IAttributeList* attributes = message->getAttributes();
        if (isId(id, "VeshTunerFeed")) {
            tuner_.takeFeedKey(attributes);
            return kResultOk;
        }
        const bool query = isId(id, "VeshQuery");
        const bool request = isId(id, "VeshLibrary") || isId(id, "VeshPreset") || isId(id, "VeshChain") ||
                             isId(id, "VeshMidi");
        if (!query && !request) return EditControllerEx1::notify(message);

        const void* data = nullptr;
        uint32 size = 0;
        // The name is sized bytes, not a terminated string, so the length is checked before the
        // copy: 64 bytes pass, 65 are refused.
        if (!attributes || attributes->getBinary("fn", data, size) != kResultOk || !data || size > kMaxFunctionName)
            return kResultFalse;
        const std::string fn(static_cast<const char*>(data), size);

        if (query) {
            const std::string text = editorFactory().query ? editorFactory().query(fn, *this) : std::string();
            // Empty means an unknown name or no query hook installed; the message then gets no
            // "result".
            if (text.empty()) return kResultFalse;
            writeResult(*attributes, text);
            return kResultOk;
        }

        nlohmann::json args = nlohmann::json::array();
        const void* argsData = nullptr;
        uint32 argsSize = 0;
        // Missing or empty arguments, or JSON that is not an array, leave args as [], so {"a":1}
        // still runs the command without arguments. Only oversized arguments refuse the call.
        if (attributes->getBinary("args", argsData, argsSize) == kResultOk && argsData && argsSize > 0) {
            if (argsSize > kMaxArguments) return kResultFalse;
            const char* text = static_cast<const char*>(argsData);
            nlohmann::json parsed = parseJsonLimited(std::string_view(text, argsSize));
            if (parsed.is_array()) args = std::move(parsed);
        }
        nlohmann::json answer;
        if (isId(id, "VeshLibrary"))
            answer = libraryCall(fn, args);
        else if (isId(id, "VeshPreset"))
            answer = presetCall(fn, args);
        else if (isId(id, "VeshChain"))
            answer = veshChain(fn, args);
        else
            answer = midiCall(fn, args);
        // Strings such as file names may hold invalid UTF-8, on which a strict dump throws;
        // replace substitutes those bytes. A command's own error also travels as JSON with
        // kResultOk.
        writeResult(*attributes, answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
