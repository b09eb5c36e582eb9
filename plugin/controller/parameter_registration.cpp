/*
 * Turns the rows of the parameter table into the controller's VST 3 parameters. Registration first
 * gathers the list texts from the amp, cab and effect catalogues, then walks the table in order
 * and lets each row's law pick the parameter class. The container takes ownership of the objects
 * created here. Texts and switch defaults are read once, so the catalogues have to be filled
 * before registration, and defaults can be recorded only after it.
 */
#include "plugin/controller/parameter_registration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/controller/amp_parameters.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/core/param_table_defs.h"
#include "plugin/fx/fx_type_table.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Switch j has id 314 + j, so 316 is switch 2.
constexpr int kFirstAmpSwitchParam = 314;

// Only lengthens: three texts with a count of 5 gain two "--" entries, while a longer list is left
// as it is.
void padTo(std::vector<std::string>& texts, std::size_t count) {
    if (texts.size() < count) texts.resize(count, "--");
}

// Callers take c_str() of the temporary returned here, which is valid only until the end of that
// full expression.
std::u16string u16(const std::string& text) { return StringConvert::convert(text); }

}  // namespace

std::string effectSlotName(int slot) {
    return slot <= 3 ? "Pre " + std::to_string(slot + 1) : "Post " + std::to_string(slot - 3);
}

Parameter* OlvarenVeshController::addRangeParameter(const std::string& title, const std::string& units, ParamID id,
                                                    double minimum, double maximum, double defaultPlain,
                                                    int32 precision) {
    // The default is given in plain units, and the step count of 0 makes the parameter continuous.
    auto* parameter = new RangeParameter(u16(title).c_str(), id, u16(units).c_str(), minimum, maximum, defaultPlain, 0,
                                         ParameterInfo::kCanAutomate, kRootUnitId, nullptr);
    parameter->setPrecision(precision);
    return parameters.addParameter(parameter);
}

Parameter* OlvarenVeshController::addToggleParameter(const std::string& title, ParamID id, bool on) {
    return parameters.addParameter(new Parameter(u16(title).c_str(), id, nullptr, on ? 1.0 : 0.0, 1,
                                                 ParameterInfo::kCanAutomate, kRootUnitId, nullptr));
}

Parameter* OlvarenVeshController::addListParameter(const std::string& title, ParamID id,
                                                   const std::vector<std::string>& texts, int defaultIndex) {
    // The list starts without entries, and each appendString adds one step, so the step count ends
    // at the number of texts less one.
    auto* parameter = new StringListParameter(u16(title).c_str(), id, nullptr,
                                              ParameterInfo::kCanAutomate | ParameterInfo::kIsList, kRootUnitId,
                                              nullptr);
    for (const std::string& text : texts) {
        String128 entry{};
        StringConvert::convertTruncated(text, entry, 128);
        parameter->appendString(entry);
    }
    const int count = static_cast<int>(texts.size());
    // Maps the index evenly onto 0..1: index 2 of 5 entries gives 2 / 4 = 0.5, and an index of 9
    // is clamped to 4 and gives 1.0. Lists of no or one entry take 0.0, which avoids a division by
    // zero.
    const double normalized =
        count <= 1 ? 0.0 : static_cast<double>(std::clamp(defaultIndex, 0, count - 1)) / (count - 1);
    // The constructor takes no default, so both the registered default and the current value are
    // set here.
    parameter->getInfo().defaultNormalizedValue = normalized;
    parameter->setNormalized(normalized);
    return parameters.addParameter(parameter);
}

// Reads the default back from the registered object, so a list's value is already normalised and a
// switch has the position taken from its amp.
void OlvarenVeshController::recordDefaultValue(ParamID id) {
    if (const Parameter* parameter = parameters.getParameter(id))
        defaultValues[id] = parameter->getInfo().defaultNormalizedValue;
}

void OlvarenVeshController::registerSoundParameters() {
    std::vector<std::string> ampTexts;
    for (const AmpChannel& channel : catalogueChannels()) {
        // The same 32 that preset_apply.cpp passes to normalizedToIndex when it decodes the amp
        // channel parameter.
        if (ampTexts.size() >= 32) break;
        ampTexts.push_back(channel.displayName);
    }

    std::vector<std::string> cabTexts;
    const vesh::dsp::CabCatalogue& cabs = vesh::dsp::defaultCabCatalogue();
    // Codes without a cab get a "--" entry too, so the position in the list stays equal to the
    // code.
    for (int32 code = 0; code < 16; ++code) {
        const vesh::dsp::CabPackInfo* entry = cabs.entryFor(code);
        cabTexts.push_back(entry ? entry->name : "--");
    }

    const std::vector<std::string> roomTexts = {"Generated Room", "User IR"};

    std::vector<std::string> fxTexts;
    for (const FxTypeInfo& type : kFxTypes) fxTexts.push_back(type.name);

    // A list has the table's entry count; catalogue entries beyond what is
    // installed read "--".
    auto textsOf = [&](const ParamDef& def) {
        std::vector<std::string> texts;
        switch (def.texts) {
            case ParamTexts::AmpChannels: texts = ampTexts; break;
            case ParamTexts::CabCodes: texts = cabTexts; break;
            case ParamTexts::RoomTypes: texts = roomTexts; break;
            case ParamTexts::FxTypes: texts = fxTexts; break;
            case ParamTexts::Fixed:
                // Empty entries are dropped and the later ones move up; the padding below makes up
                // the count at the end.
                for (std::string_view entry : def.entries)
                    if (!entry.empty()) texts.emplace_back(entry);
                break;
            case ParamTexts::None: break;
        }
        // A list of n steps has n + 1 entries. The fixed count keeps stored values stable: with 31
        // steps, entry 1 is 1 / 31 however few entries are installed.
        padTo(texts, static_cast<std::size_t>(def.stepCount) + 1);
        return texts;
    };

    // The switches start at the positions of the amp that 300's default
    // (channel 0) selects.
    const AmpParamModel& model = catalogueModel();
    // Slot 0 is looked up only when a channel exists; a group of -1 makes every switch default to
    // 0.0.
    const int group = catalogueChannels().empty() ? -1 : model.groupOfSlot(0);
    auto switchDefault = [&](int j) {
        return group >= 0 && static_cast<std::size_t>(group) < model.groups.size()
                   ? model.groups[static_cast<std::size_t>(group)].defaultSwitchNormalized(j)
                   : 0.0;
    };

    for (const ParamDef& def : paramDefs()) {
        const auto id = static_cast<ParamID>(def.id);
        const std::string title(def.title.view());
        const std::string units(def.unit);
        Parameter* parameter = nullptr;
        switch (def.law) {
            case ParamLaw::Linear:
                parameter = addRangeParameter(title, units, id, def.minimum, def.maximum, def.defaultPlain,
                                              def.precision);
                break;
            case ParamLaw::Toggle:
                parameter = addToggleParameter(title, id, def.defaultPlain >= 0.5);
                break;
            case ParamLaw::List:
                // For a list row the plain default is an index, not a normalised value.
                parameter = addListParameter(title, id, textsOf(def), static_cast<int>(def.defaultPlain));
                break;
            case ParamLaw::Log:
                // The row brings its own pair of conversion functions between plain and normalised
                // values.
                parameter = parameters.addParameter(new MappedRangeParameter(
                    u16(title).c_str(), id, u16(units).c_str(), def.minimum, def.maximum, def.defaultPlain,
                    def.precision, def.toPlain, def.toNormalized));
                break;
            case ParamLaw::Selector:
                parameter = parameters.addParameter(
                    new CabSelectorParameter(this, u16(title).c_str(), id, def.defaultPlain, def.mic, def.selector));
                break;
            case ParamLaw::AmpKnob:
                parameter = parameters.addParameter(new AmpKnobParameter(def.id - kFirstAmpKnobParam));
                break;
            case ParamLaw::AmpSwitch:
                parameter = parameters.addParameter(new AmpSwitchParameter(
                    &amp_, def.id - kFirstAmpSwitchParam, switchDefault(def.id - kFirstAmpSwitchParam)));
                break;
        }
        // This replaces the flags the helpers set instead of adding to them, so a list row has to
        // carry kIsList itself.
        if (parameter) parameter->getInfo().flags = def.flags;
    }
}

}  // namespace OlvarenVesh
