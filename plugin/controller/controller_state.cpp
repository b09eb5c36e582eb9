// The controller's own state: the preset part and the used amp channels,
// which the presets and amp features write and read, and the editor size.
// The sound itself travels in the processor's stream.

#include <string>

#include <nlohmann/json.hpp>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/controller/ui_size_registry.h"
#include "plugin/core/json_limits.h"
#include "plugin/core/vst_boundary.h"
#include "sdk/vst3/helpers/bstreamer.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 kControllerStateMagic = ('O' << 24) | ('V' << 16) | ('R' << 8) | 'G';
constexpr int32 kControllerStateVersion = 2;
constexpr int32 kMaxControllerJson = 8388608;

}  // namespace

tresult PLUGIN_API OlvarenVeshController::getState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        if (!state) return kResultFalse;
        IBStreamer out(state, kLittleEndian);
        out.writeInt32(kControllerStateMagic);
        out.writeInt32(kControllerStateVersion);

        // nlohmann's object keeps its keys sorted, which gives the written order.
        nlohmann::json doc = nlohmann::json::object();
        presets_.writeState(doc);
        doc["ui"] = UiSize::settingsToJson(UiSize::settingsFor(this));
        amp_.writeState(doc);

        std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The two sections come from a preset file, which may be larger than
        // the reader takes; without them the rest of the state still loads.
        if (text.size() > static_cast<std::size_t>(kMaxControllerJson)) {
            doc["dormant_amp"] = nullptr;
            doc["reference"] = nullptr;
            text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        out.writeInt32(static_cast<int32>(text.size()));
        if (!text.empty()) out.writeRaw(text.data(), static_cast<TSize>(text.size()));
        return kResultOk;
    });
}

tresult PLUGIN_API OlvarenVeshController::setState(IBStream* state) {
    return guardedCall([&]() -> tresult {
        if (!state) return kResultFalse;
        IBStreamer in(state, kLittleEndian);
        int32 magic = 0;
        int32 version = 0;
        if (!in.readInt32(magic) || magic != kControllerStateMagic) return kResultFalse;
        if (!in.readInt32(version)) return kResultFalse;

        presets_.clearState();
        if (version < 2) return kResultOk;

        int32 length = 0;
        if (!in.readInt32(length) || length < 1 || length > kMaxControllerJson) return kResultOk;
        std::string text(static_cast<std::size_t>(length), '\0');
        if (in.readRaw(text.data(), length) != length) return kResultOk;
        const nlohmann::json doc = parseJsonLimited(text);
        if (!doc.is_object()) return kResultOk;

        if (const auto ui = doc.find("ui"); ui != doc.end()) {
            UiSize::Settings settings;
            if (UiSize::settingsFromJson(*ui, settings)) UiSize::restoreSettings(this, settings);
        }

        presets_.readState(doc);

        amp_.readState(doc);
        return kResultOk;
    });
}

}  // namespace OlvarenVesh
