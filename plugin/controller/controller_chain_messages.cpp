// Messages the controller answers: the processor's tuner feed key and the
// chain request, whose reply goes back into the same message.

#include <cstring>
#include <string>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/vst_boundary.h"
#include "plugin/processor/processor_messages.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

constexpr uint32 kMaxFunctionName = 64;

// The name arrives as bytes with a length and need not end in a zero, so the size alone bounds the
// copy. A missing name or one over 64 bytes is refused.
bool readFunctionName(IAttributeList* attributes, std::string& name) {
    const void* data = nullptr;
    uint32 size = 0;
    if (!attributes || attributes->getBinary("fn", data, size) != kResultOk || !data || size > kMaxFunctionName)
        return false;
    name.assign(static_cast<const char*>(data), size);
    return true;
}

// "args" as an array; anything else (absent, not JSON, not an array) is [].
json readArguments(IAttributeList* attributes) {
    // Attributes are used without a null check, which relies on the function name having been read
    // from the same list first.
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes->getBinary("args", data, size) != kResultOk || !data || size == 0) return json::array();
    const char* text = static_cast<const char*>(data);
    // With exceptions turned off, bad JSON yields a discarded value, which fails the array test
    // and ends up as [].
    json args = json::parse(text, text + size, nullptr, false, false);
    return args.is_array() ? args : json::array();
}

}  // namespace

tresult PLUGIN_API OlvarenVeshController::notify(IMessage* message) {
    return guardedCall([&]() -> tresult {
        if (!message) return EditControllerEx1::notify(message);
        const char* id = message->getMessageID();
        if (id && std::strcmp(id, kTunerFeedMessage) == 0) {
            int64 key = 0;
            // Without a key attribute the previous feed id stays, and the message still counts as
            // handled.
            if (IAttributeList* attributes = message->getAttributes())
                if (attributes->getInt(kTunerFeedKeyAttribute, key) == kResultOk) tunerFeedId = key;
            return kResultOk;
        }
        if (id && std::strcmp(id, kChainRequestMessage) == 0) {
            IAttributeList* attributes = message->getAttributes();
            std::string fn;
            // A refused name returns before "result" is written, so the sender must check the
            // return code before reading a reply.
            if (!readFunctionName(attributes, fn)) return kResultFalse;
            const json reply = veshChain(fn, readArguments(attributes));
            const std::string text = reply.dump(-1, ' ', false, json::error_handler_t::replace);
            // The reply is in place before this call returns, so the sender can read it from its
            // own message straight afterwards. Command errors also arrive this way, as JSON with
            // kResultOk.
            attributes->setBinary("result", text.data(), static_cast<uint32>(text.size()));
            return kResultOk;
        }
        // Messages with other ids fall through to the base class, as a null message does above.
        return EditControllerEx1::notify(message);
    });
}

}  // namespace OlvarenVesh
