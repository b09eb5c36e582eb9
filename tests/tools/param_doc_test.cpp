// docs/parameters.md against the parameters the built bundle registers: the
// checked-in file is what make-param-doc writes today, and its rows are the
// controller's parameters, in order, with their titles.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sdk/vst3/helpers/string_convert.h"
#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace Steinberg;
using namespace Steinberg::Vst;

const std::string kBundle = std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3";
const fs::path kCheckedIn = fs::path(VESH_SOURCE_DIR) / "docs" / "parameters.md";

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The content the build's writer sees (cmake/ParamDoc.cmake): the bundled
// amps, models and IRs, and a home of its own.
std::vector<std::pair<std::string, std::string>> docEnvironment(const vesh::test::TempDir& home) {
    return {{"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"VESH_AMPS_DIR", kBundle + "/Contents/Resources/amps"},
            {"VESH_MODELS_DIR", std::string(VESH_BINARY_DIR) + "/resources/models"},
            {"VESH_IR_DIR", std::string(VESH_BINARY_DIR) + "/resources/ir"}};
}

// (id, name) of every row of the main table.
std::vector<std::pair<std::string, std::string>> tableRows(const std::string& doc) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(doc);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("| id | name |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty()) break;
        if (line.rfind("|---", 0) == 0) continue;
        const size_t a = line.find(" | ");
        const size_t b = line.find(" | ", a + 3);
        if (a == std::string::npos || b == std::string::npos) continue;
        rows.emplace_back(line.substr(2, a - 2), line.substr(a + 3, b - a - 3));
    }
    return rows;
}

}  // namespace

TEST(ParamDoc, TheCheckedInFileIsWhatTheWriterMakesToday) {
    vesh::test::TempDir dir;
    const std::string out = (dir / "parameters.md").string();
    const auto run = vesh::test::runProgram(dir, std::string(VESH_BINARY_DIR) + "/tools/make-param-doc",
                                            {"--plugin", kBundle, "--out", out}, docEnvironment(dir));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readText(out) == readText(kCheckedIn))
        << kCheckedIn << " is stale: copy " << VESH_BINARY_DIR << "/docs/parameters.md over it";
}

TEST(ParamDoc, RowsAreTheRegisteredParametersInOrder) {
    vesh::test::TempDir home;
    std::deque<vesh::test::ScopedEnv> env;
    for (const auto& [name, value] : docEnvironment(home)) env.emplace_back(name, value);

    std::string error;
    auto module = Host::Module::load(kBundle, error);
    ASSERT_TRUE(module) << error;
    const Host::ClassRecord* processorClass = module->findClass(kVstAudioEffectClass);
    ASSERT_NE(processorClass, nullptr);
    auto plugin = Host::PluginInstance::create(*module, processorClass->cid, error);
    ASSERT_TRUE(plugin) << error;
    std::vector<std::pair<std::string, std::string>> registered;
    IEditController* controller = plugin->controller();
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        registered.emplace_back(std::to_string(info.id), StringConvert::toUtf8(info.title, 128));
    }
    plugin->close();

    const auto rows = tableRows(readText(kCheckedIn));
    ASSERT_FALSE(rows.empty()) << kCheckedIn << " has no parameter table";
    EXPECT_EQ(rows, registered);
}
