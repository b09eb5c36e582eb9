#include "plugin/controller/parameter_registration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/controller/amp_parameters.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/fx/fx_type_table.h"
#include "plugin/presets/preset_value_laws.h"
#include "sdk/vst3/helpers/string_convert.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// How one row of the tables below is registered. Lists name their texts:
// fixed ones inline, the catalogue ones by kind.
enum class Kind { Range, Toggle, List, Mapped, Selector };
enum class Texts { Fixed, AmpChannels, CabCodes, RoomTypes, FxTypes };

struct Row {
    ParamID id;  // for the slot groups: the member j
    const char* title;
    Kind kind;
    const char* units = "";
    double minimum = 0, maximum = 1, defaultValue = 0;  // plain; toggles: 0/1; lists: the index
    int32 precision = 0;
    Texts texts = Texts::Fixed;
    std::vector<const char*> fixed = {};
    int mic = 0, selector = 0;  // cab selectors
};

Row range(ParamID id, const char* title, const char* units, double lo, double hi, double def, int32 p) {
    return {id, title, Kind::Range, units, lo, hi, def, p};
}
Row toggle(ParamID id, const char* title, bool on) { return {id, title, Kind::Toggle, "", 0, 1, on ? 1.0 : 0.0}; }
Row list(ParamID id, const char* title, std::vector<const char*> texts, int def = 0) {
    return {id, title, Kind::List, "", 0, 0, static_cast<double>(def), 0, Texts::Fixed, std::move(texts)};
}
Row catalogueList(ParamID id, const char* title, Texts texts, int def = 0) {
    return {id, title, Kind::List, "", 0, 0, static_cast<double>(def), 0, texts};
}
Row mapped(ParamID id, const char* title, const char* units, double lo, double hi, double def) {
    return {id, title, Kind::Mapped, units, lo, hi, def, 0};
}
Row selector(ParamID id, const char* title, double def, int mic, int sel) {
    return {id, title, Kind::Selector, "", 0, 1, def, 0, Texts::Fixed, {}, mic, sel};
}

const std::vector<const char*> kPolarity = {"Normal", "Inverted"};
const std::vector<const char*> kOutputModes = {"Raw", "Normalized", "Calibrated"};

const std::vector<Row>& inputRows() {
    static const std::vector<Row> rows = {
        range(200, "Input Trim", "dB", -24, 24, 0, 1),
        toggle(201, "Gate", false),
        range(202, "Gate Threshold", "dB", -96, 0, -60, 1),
        mapped(203, "Gate Release", "ms", 5, 2000, 100),
    };
    return rows;
}

// Members j of capture slot s, id 500 + 16 s + j, titled "NAM <s+1> ...".
const std::vector<Row>& captureSlotRows() {
    static const std::vector<Row> rows = {
        toggle(0, "Bypass", false),
        range(1, "In", "dB", -24, 24, 0, 1),
        range(2, "Out", "dB", -24, 24, 0, 1),
        list(3, "Output", kOutputModes),
        toggle(4, "Calibrate Input", false),
        toggle(5, "EQ", true),
        range(6, "Bass", "%", 0, 100, 50, 0),
        range(7, "Middle", "%", 0, 100, 50, 0),
        range(8, "Treble", "%", 0, 100, 50, 0),
    };
    return rows;
}

// 302..317 (knobs and switches) are registered between 301 and 318.
const std::vector<Row>& ampRowsBeforeKnobs() {
    static const std::vector<Row> rows = {
        catalogueList(300, "Amp Channel", Texts::AmpChannels),
        list(301, "Amp Quality", {"Eco", "HQ"}),
    };
    return rows;
}

const std::vector<Row>& ampRowsAfterSwitches() {
    static const std::vector<Row> rows = {
        list(318, "Amp Source", {"Amp", "Capture"}),
        range(319, "Capture Gain", "dB", -24, 24, 0, 1),
        range(320, "Capture Level", "dB", -24, 24, 0, 1),
        range(321, "Capture Bass", "", 0, 10, 5, 1),
        range(322, "Capture Middle", "", 0, 10, 5, 1),
        range(323, "Capture Treble", "", 0, 10, 5, 1),
        toggle(324, "Capture EQ", true),
        list(325, "Capture Output", kOutputModes, 1),
        toggle(326, "Capture Calibrate Input", false),
        toggle(327, "Amp Bypass", false),
    };
    return rows;
}

const std::vector<Row>& cabRows() {
    static const std::vector<Row> rows = {
        toggle(400, "Cab", true),
        catalogueList(401, "Cab IR", Texts::CabCodes, 3),
        selector(402, "Cab Mic Position", 0, 0, 0),
        selector(425, "Cab Microphone", 0, 0, 1),
        selector(403, "Cab Mic Offset", 0, 0, 2),
        selector(404, "Cab Mic Distance", 0, 0, 3),
        selector(405, "Cab Mic Pre", 0, 0, 4),
        range(406, "Cab Mic 1 Level", "%", 0, 100, 100, 0),
        list(407, "Cab Mic 1 Polarity", kPolarity),
        toggle(408, "Cab Mic 2", false),
        catalogueList(409, "Cab Mic 2 IR", Texts::CabCodes, 3),
        selector(410, "Cab Mic 2 Position", 1, 1, 0),
        selector(426, "Cab Mic 2 Microphone", 0, 1, 1),
        selector(411, "Cab Mic 2 Offset", 0, 1, 2),
        selector(412, "Cab Mic 2 Distance", 0, 1, 3),
        selector(413, "Cab Mic 2 Pre", 0, 1, 4),
        range(414, "Cab Mic 2 Level", "%", 0, 100, 100, 0),
        list(415, "Cab Mic 2 Polarity", kPolarity),
        toggle(416, "Cab Room", false),
        catalogueList(417, "Cab Room Type", Texts::RoomTypes),
        range(418, "Cab Room Size", "%", 0, 100, 35, 0),
        range(419, "Cab Room Level", "%", 0, 100, 30, 0),
        range(420, "Cab Room Pre-delay", "ms", 0, 100, 8, 1),
        list(421, "Cab Room Polarity", kPolarity),
        mapped(422, "Cab Low Cut", "Hz", 20, 500, 20),
        mapped(423, "Cab High Cut", "Hz", 2000, 20000, 20000),
        range(424, "Cab Mix", "%", 0, 100, 100, 0),
        range(900, "Output Level", "dB", -24, 24, 0, 1),
    };
    return rows;
}

// Members j of effect slot k, id 1000 + 16 k + j.
const std::vector<Row>& effectSlotRows() {
    static const std::vector<Row> rows = {
        catalogueList(0, "Type", Texts::FxTypes),
        toggle(1, "On", false),
        range(2, "Mix", "%", 0, 100, 100, 0),
        range(3, "P1", "", 0, 10, 5, 1),
        range(4, "P2", "", 0, 10, 5, 1),
        range(5, "P3", "", 0, 10, 5, 1),
        range(6, "P4", "", 0, 10, 5, 1),
        range(7, "P5", "", 0, 10, 5, 1),
        range(8, "P6", "", 0, 10, 5, 1),
    };
    return rows;
}

struct MappedLaw {
    ParamID id;
    MappedRangeParameter::Map plainFrom;
    MappedRangeParameter::Map normalizedFrom;
};
constexpr std::array<MappedLaw, 3> kMappedLaws = {{
    {203, releaseMsFromNormalized, releaseMsToNormalized},
    {422, lowCutHzFromNormalized, lowCutHzToNormalized},
    {423, highCutHzFromNormalized, highCutHzToNormalized},
}};

void padTo(std::vector<std::string>& texts, std::size_t count) {
    if (texts.size() < count) texts.resize(count, "--");
}

std::u16string u16(const std::string& text) { return StringConvert::convert(text); }

}  // namespace

std::string effectSlotName(int slot) {
    return slot <= 3 ? "Pre " + std::to_string(slot + 1) : "Post " + std::to_string(slot - 3);
}

Parameter* OlvarenVeshController::addRangeParameter(const std::string& title, const std::string& units, ParamID id,
                                                    double minimum, double maximum, double defaultPlain,
                                                    int32 precision) {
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
    auto* parameter = new StringListParameter(u16(title).c_str(), id, nullptr,
                                              ParameterInfo::kCanAutomate | ParameterInfo::kIsList, kRootUnitId,
                                              nullptr);
    for (const std::string& text : texts) {
        String128 entry{};
        StringConvert::convertTruncated(text, entry, 128);
        parameter->appendString(entry);
    }
    const int count = static_cast<int>(texts.size());
    const double normalized =
        count <= 1 ? 0.0 : static_cast<double>(std::clamp(defaultIndex, 0, count - 1)) / (count - 1);
    parameter->getInfo().defaultNormalizedValue = normalized;
    parameter->setNormalized(normalized);
    return parameters.addParameter(parameter);
}

void OlvarenVeshController::recordDefaultValue(ParamID id) {
    if (const Parameter* parameter = parameters.getParameter(id))
        defaultValues[id] = parameter->getInfo().defaultNormalizedValue;
}

void OlvarenVeshController::registerSoundParameters() {
    std::vector<std::string> ampTexts;
    for (const AmpChannel& channel : catalogueChannels()) {
        if (ampTexts.size() >= 32) break;
        ampTexts.push_back(channel.displayName);
    }
    padTo(ampTexts, 32);

    std::vector<std::string> cabTexts;
    const vesh::dsp::CabCatalogue& cabs = vesh::dsp::defaultCabCatalogue();
    for (int32 code = 0; code < 16; ++code) {
        const vesh::dsp::CabPackInfo* entry = cabs.entryFor(code);
        cabTexts.push_back(entry ? entry->name : "--");
    }

    std::vector<std::string> roomTexts = {"Generated Room", "User IR"};
    padTo(roomTexts, 8);

    std::vector<std::string> fxTexts;
    for (const FxTypeInfo& type : kFxTypes) fxTexts.push_back(type.name);
    padTo(fxTexts, 32);

    auto textsOf = [&](const Row& row) {
        switch (row.texts) {
            case Texts::AmpChannels: return ampTexts;
            case Texts::CabCodes: return cabTexts;
            case Texts::RoomTypes: return roomTexts;
            case Texts::FxTypes: return fxTexts;
            case Texts::Fixed: break;
        }
        return std::vector<std::string>(row.fixed.begin(), row.fixed.end());
    };

    auto add = [&](const Row& row, ParamID id, const std::string& title) {
        switch (row.kind) {
            case Kind::Range:
                addRangeParameter(title, row.units, id, row.minimum, row.maximum, row.defaultValue, row.precision);
                break;
            case Kind::Toggle:
                addToggleParameter(title, id, row.defaultValue >= 0.5);
                break;
            case Kind::List:
                addListParameter(title, id, textsOf(row), static_cast<int>(row.defaultValue));
                break;
            case Kind::Mapped:
                for (const MappedLaw& law : kMappedLaws)
                    if (law.id == id)
                        parameters.addParameter(new MappedRangeParameter(
                            u16(title).c_str(), id, u16(row.units).c_str(), row.minimum, row.maximum,
                            row.defaultValue, row.precision, law.plainFrom, law.normalizedFrom));
                break;
            case Kind::Selector:
                parameters.addParameter(
                    new CabSelectorParameter(this, u16(title).c_str(), id, row.defaultValue, row.mic, row.selector));
                break;
        }
    };
    auto addRows = [&](const std::vector<Row>& rows) {
        for (const Row& row : rows) add(row, row.id, row.title);
    };
    auto addGroups = [&](const std::vector<Row>& rows, ParamID base, auto prefixOf) {
        for (int slot = 0; slot < 8; ++slot)
            for (const Row& row : rows)
                add(row, base + static_cast<ParamID>(kParamGroupStride * slot) + row.id,
                    prefixOf(slot) + " " + row.title);
    };

    addRows(inputRows());
    addGroups(captureSlotRows(), 500, [](int s) { return "NAM " + std::to_string(s + 1); });
    addRows(ampRowsBeforeKnobs());
    for (int k = 0; k < kAmpKnobs; ++k) parameters.addParameter(new AmpKnobParameter(k));
    // The switches start at the positions of the amp that 300's default
    // (channel 0) selects.
    const AmpParamModel& model = catalogueModel();
    const int group = catalogueChannels().empty() ? -1 : model.groupOfSlot(0);
    for (int j = 0; j < kAmpSwitches; ++j) {
        const double def = group >= 0 && static_cast<std::size_t>(group) < model.groups.size()
                               ? model.groups[static_cast<std::size_t>(group)].defaultSwitchNormalized(j)
                               : 0.0;
        parameters.addParameter(new AmpSwitchParameter(this, j, def));
    }
    addRows(ampRowsAfterSwitches());
    // The single-capture parameters are kept for older states only: hosts
    // neither show nor automate them.
    for (ParamID id = 318; id <= 326; ++id)
        if (Parameter* parameter = parameters.getParameter(id))
            parameter->getInfo().flags = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
    addRows(cabRows());
    addGroups(effectSlotRows(), 1000, [](int k) { return effectSlotName(k); });
}

}  // namespace OlvarenVesh
