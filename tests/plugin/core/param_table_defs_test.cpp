// The parameter table against everything that follows it: the controller's
// registration, the processor's slots, defaults and state stream, the
// editor page's generated id module and docs/parameters.md.

#include "plugin/core/param_table_defs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/processor/param_table.h"
#include "plugin/state/state_stream_layout.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

using namespace OlvarenVesh;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The amp names its knobs and switches; every other title is the table's.
bool titleIsFixed(const ParamDef& def) { return def.law != ParamLaw::AmpKnob && def.law != ParamLaw::AmpSwitch; }

class ParamTableRegistration : public vesh::test::ControllerWithCatalogue {};

TEST_F(ParamTableRegistration, TheControllerRegistersEveryDefinitionInTheTablesOrder) {
    start(false);
    const auto& defs = paramDefs();
    ASSERT_GE(controller->getParameterCount(), kParamCount);
    for (int32 i = 0; i < kParamCount; ++i) {
        const ParamDef& def = defs[static_cast<std::size_t>(i)];
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        SCOPED_TRACE(def.id);
        EXPECT_EQ(info.id, static_cast<ParamID>(def.id));
        if (titleIsFixed(def)) EXPECT_EQ(vesh::test::text16(info.title), def.title.view());
        EXPECT_EQ(vesh::test::text16(info.shortTitle), def.shortTitle);
        EXPECT_EQ(vesh::test::text16(info.units), def.unit);
        EXPECT_EQ(info.stepCount, def.stepCount);
        EXPECT_EQ(info.flags, def.flags);
        EXPECT_EQ(info.unitId, kRootUnitId);
        // The switches start where the selected amp puts them.
        if (def.law != ParamLaw::AmpSwitch) EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, defaultNormalized(def));
        if (def.law == ParamLaw::Linear || def.law == ParamLaw::Log || def.law == ParamLaw::AmpKnob) {
            EXPECT_DOUBLE_EQ(def.toPlain(0.0), def.minimum);
            EXPECT_NEAR(def.toPlain(1.0), def.maximum, 1e-9 * def.maximum);
            // The host's display and automation follow the table's law.
            for (int k = 0; k <= 16; ++k) {
                const double v = k / 16.0;
                EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(info.id, v), def.toPlain(v)) << v;
                EXPECT_NEAR(def.toNormalized(def.toPlain(v)), v, 1e-12) << v;
            }
        }
    }
}

TEST(ParamTableProcessor, SlotsDefaultsAndStreamOrderAreTheTables) {
    ParamTable table;
    table.setDefaults();
    std::vector<bool> slotSeen(kParamTableSize), positionSeen(kStateValueCount);
    for (const ParamDef& def : paramDefs()) {
        SCOPED_TRACE(def.id);
        ASSERT_EQ(paramIndex(def.id), def.slot);
        EXPECT_EQ(table.value(def.id), static_cast<float>(defaultNormalized(def)));
        EXPECT_EQ(stateStreamOrder()[static_cast<std::size_t>(def.streamPosition)], def.id);
        EXPECT_FALSE(slotSeen[static_cast<std::size_t>(def.slot)]);
        EXPECT_FALSE(positionSeen[static_cast<std::size_t>(def.streamPosition)]);
        slotSeen[static_cast<std::size_t>(def.slot)] = positionSeen[static_cast<std::size_t>(def.streamPosition)] = true;
    }
    // Ids beside the table have no slot.
    for (std::int32_t id : {-1, 0, 102, 103, 199, 204, 328, 427, 509, 899, 901, 1009, 1128, 2000, 2329})
        EXPECT_EQ(paramIndex(id), -1) << id;
}

// id -> key of Param, id -> title of paramTitles, as the module writes them.
struct PageIds {
    std::map<int, std::string> keys;
    std::map<int, std::string> titles;
};

PageIds readPageIds(const std::string& js) {
    PageIds ids;
    const std::regex keyLine(R"(^  ([A-Za-z][A-Za-z0-9]*): (\d+),$)");
    const std::regex titleLine(R"re(^  \[(\d+)\]: "([^"\\]*)",$)re");
    std::istringstream lines(js);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, keyLine)) ids.keys[std::stoi(m[2])] = m[1];
        if (std::regex_match(line, m, titleLine)) ids.titles[std::stoi(m[1])] = m[2];
    }
    return ids;
}

TEST(ParamTablePage, TheGeneratedIdModuleNamesEveryParameterWithItsTitle) {
    const fs::path generated = fs::path(VESH_BINARY_DIR) / "resources" / "editor" / "param_ids.js";
    const fs::path bundled = fs::path(VESH_BINARY_DIR) / "OlvarenVesh.vst3" / "Contents" / "Resources" / "editor" /
                             "param_ids.js";
    const std::string js = readText(generated);
    ASSERT_FALSE(js.empty()) << generated;
    EXPECT_EQ(readText(bundled), js) << "the bundle's page carries the generated module";

    const PageIds ids = readPageIds(js);
    EXPECT_EQ(ids.keys.size(), static_cast<std::size_t>(kParamCount));
    std::size_t fixedTitles = 0;
    for (const ParamDef& def : paramDefs()) {
        SCOPED_TRACE(def.id);
        EXPECT_EQ(ids.keys.count(def.id), 1u);
        if (!titleIsFixed(def)) {
            EXPECT_EQ(ids.titles.count(def.id), 0u);
            continue;
        }
        ++fixedTitles;
        const auto title = ids.titles.find(def.id);
        ASSERT_NE(title, ids.titles.end());
        EXPECT_EQ(title->second, def.title.view());
    }
    EXPECT_EQ(ids.titles.size(), fixedTitles);
    // The names the page's scripts use.
    const std::map<std::string, int> used = {
        {"inputTrim", 200}, {"gate", 201}, {"gateThreshold", 202}, {"gateRelease", 203}, {"outputLevel", 900}};
    for (const auto& [key, id] : used) EXPECT_EQ(ids.keys.at(id), key);
}

// One row of the parameter reference's main table, split at " | ".
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 2;
    while (true) {
        const std::size_t bar = line.find(" |", start);
        if (bar == std::string::npos) break;
        out.push_back(line.substr(start, bar - start));
        start = bar + 3;
    }
    return out;
}

TEST(ParamTableDocs, TheParameterReferenceListsEveryDefinitionInOrder) {
    const std::string doc = readText(fs::path(VESH_SOURCE_DIR) / "docs" / "parameters.md");
    std::istringstream lines(doc);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("| id | name |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.empty()) break;
        rows.push_back(cells(line));
    }
    ASSERT_GE(rows.size(), static_cast<std::size_t>(kParamCount));
    for (int i = 0; i < kParamCount; ++i) {
        const ParamDef& def = paramDefs()[static_cast<std::size_t>(i)];
        const std::vector<std::string>& row = rows[static_cast<std::size_t>(i)];
        SCOPED_TRACE(def.id);
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[0], std::to_string(def.id));
        if (titleIsFixed(def)) EXPECT_EQ(row[1], def.title.view());
        if (def.law != ParamLaw::AmpKnob) EXPECT_EQ(row[3], def.unit);
        if (def.law == ParamLaw::List || def.law == ParamLaw::AmpSwitch) {
            // A list reads as its entry count, a short fixed one may read as its two ends.
            const std::string count = std::to_string(def.stepCount + 1) + " entries";
            if (def.texts == ParamTexts::Fixed && row[2] != count)
                EXPECT_EQ(row[2], std::string(def.entries[0]) + " .. " +
                                      std::string(def.entries[static_cast<std::size_t>(def.stepCount)]));
            else
                EXPECT_EQ(row[2], count);
        }
        const std::size_t open = row[4].rfind('(');
        ASSERT_NE(open, std::string::npos);
        if (def.law != ParamLaw::AmpSwitch)
            EXPECT_NEAR(std::strtod(row[4].c_str() + open + 1, nullptr), defaultNormalized(def), 5e-5);
        EXPECT_EQ(row[6], def.flags == (kParamReadOnly | kParamHidden) ? "read-only, hidden" : "automatable");
    }
}

}  // namespace
