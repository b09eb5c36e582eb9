// Every reader of JSON from outside refuses a document nested deeper than
// the one limit, as it refuses any other invalid document of its kind, and
// survives one nested 100,000 levels.

#include "plugin/core/json_limits.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/capture/nam_file_info.h"
#include "engine/model/model_file.h"
#include "plugin/amp/catalogue/amp_file_classification.h"
#include "plugin/amp/catalogue/panel_layout.h"
#include "plugin/amp/package/manifest_parser.h"
#include "plugin/amp/package/package_header.h"
#include "plugin/cab/packs/pack_manifest.h"
#include "plugin/chain/capture_metadata.h"
#include "plugin/core/settings_store.h"
#include "plugin/library/content_tests.h"
#include "plugin/library/library_meta_store.h"
#include "plugin/midi/midi_map_file.h"
#include "plugin/update/reply_checks.h"
#include "tests/support/deep_json.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using OlvarenVesh::JsonRefusal;
using OlvarenVesh::kJsonTooDeepMessage;
using OlvarenVesh::parseJsonLimited;
using vesh::test::kOverflowDepth;
using vesh::test::nestedArrays;
using vesh::test::TempDir;

bool mentionsDepth(const std::string& text) { return text.find(kJsonTooDeepMessage) != std::string::npos; }

TEST(JsonLimits, RefusalSaysWhy) {
    struct Case {
        std::string text;
        JsonRefusal refusal;
    };
    const Case cases[] = {
        {R"({"a": [1]})", JsonRefusal::none},
        {R"({"a": )", JsonRefusal::syntax},
        {"// note\n{}", JsonRefusal::syntax},
        {nestedArrays(OlvarenVesh::kMaxJsonDepth), JsonRefusal::none},
        {nestedArrays(OlvarenVesh::kMaxJsonDepth + 1), JsonRefusal::tooDeep},
    };
    for (const Case& c : cases) {
        JsonRefusal refusal = JsonRefusal::syntax;
        std::string message = "stale";
        const nlohmann::json value = parseJsonLimited(c.text, &refusal, &message);
        EXPECT_EQ(refusal, c.refusal) << c.text.substr(0, 40);
        EXPECT_EQ(value.is_discarded(), c.refusal != JsonRefusal::none) << c.text.substr(0, 40);
        EXPECT_EQ(message.empty(), c.refusal == JsonRefusal::none) << c.text.substr(0, 40);
        if (c.refusal == JsonRefusal::tooDeep) {
            EXPECT_EQ(message, kJsonTooDeepMessage);
        }
    }
}

// Each reader gets a document of its own kind that would be valid but for
// one member nested 100,000 levels deep.
TEST(JsonLimits, EveryReaderRefusesADeepDocument) {
    TempDir dir;
    vesh::test::ScopedEnv library{"VESH_LIBRARY_DIR", (dir / "library").string()};
    const std::string deep = nestedArrays(kOverflowDepth);
    struct Case {
        const char* reader;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"settings file",
         [&] {
             const fs::path file = dir.write("settings.json", R"({"kept": 1, "deep": )" + deep + "}");
             EXPECT_EQ(OlvarenVesh::loadSettingsFile(file), nlohmann::json::object());
             vesh::test::ScopedEnv settings{"VESH_SETTINGS_FILE", file.string()};
             EXPECT_TRUE(OlvarenVesh::updateSettings([](nlohmann::json& s) {
                 s["next"] = 1;
                 return true;
             }));
             EXPECT_EQ(OlvarenVesh::readSettings(), (nlohmann::json{{"next", 1}}));
         }},
        {"library.json",
         [&] {
             const fs::path file =
                 dir.write("library/Library/library.json", R"({"items": {}, "recent": [], "deep": )" + deep + "}");
             EXPECT_EQ(OlvarenVesh::readLibraryMeta(), nlohmann::json::object());
             // An edit sets the refused file aside, as any damaged one.
             EXPECT_TRUE(OlvarenVesh::updateLibraryMeta([](nlohmann::json& meta) {
                 meta["items"]["k"] = 1;
                 return true;
             }));
             EXPECT_EQ(OlvarenVesh::readLibraryMeta()["items"], (nlohmann::json{{"k", 1}}));
             int asideCopies = 0;
             for (const auto& entry : fs::directory_iterator(file.parent_path()))
                 asideCopies += entry.path().filename().string().rfind("library.json.damaged-", 0) == 0 ? 1 : 0;
             EXPECT_EQ(asideCopies, 1);
         }},
        {"MIDI map",
         [&] {
             const fs::path file =
                 dir.write("map.veshmidimap", R"({"format": "olvarenvesh.midimap", "mappings": [], "deep": )" + deep + "}");
             OlvarenVesh::midi::Map map;
             EXPECT_EQ(OlvarenVesh::readMidiMapFile(file, map), OlvarenVesh::MidiMapFileRead::unreadable);
         }},
        {"update reply",
         [&] {
             OlvarenVesh::Update::VersionInfo info;
             EXPECT_FALSE(OlvarenVesh::Update::parseVersionResponse(R"({"version": "9.9.9", "deep": )" + deep + "}", info));
         }},
        {"panel layout",
         [&] {
             dir.write("panels/p/layout.json",
                       R"({"schema": "vesh.panel/1", "panel": {"width": 1, "height": 1}, "controls": )" + deep + "}");
             const nlohmann::json answer = OlvarenVesh::loadPanelLayout(dir / "panels", "p");
             EXPECT_EQ(answer["ok"], false);
         }},
        {"IR pack manifest",
         [&] {
             nlohmann::json value;
             EXPECT_FALSE(vesh::dsp::readJsonFile(dir.write("pack.json", R"({"deep": )" + deep + "}"), value));
         }},
        {"amp manifest",
         [&] {
             OlvarenVesh::veshamp::AmpManifest manifest;
             std::string message;
             EXPECT_FALSE(OlvarenVesh::veshamp::parseManifestText(R"({"deep": )" + deep + "}", manifest, &message));
             EXPECT_TRUE(mentionsDepth(message)) << message;
         }},
        {"amp package header",
         [&] {
             const std::string json = R"({"deep": )" + deep + "}";
             std::string bytes = "QAMP";
             const auto u32 = [&bytes](std::uint32_t v) {
                 for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
             };
             u32(OlvarenVesh::veshamp::kPackageFormatVersion);  // version 1, flags 0
             u32(static_cast<std::uint32_t>(json.size()));
             u32(0);
             bytes += json;
             OlvarenVesh::veshamp::PackageHeader header;
             std::string message;
             EXPECT_FALSE(OlvarenVesh::veshamp::parseHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                            bytes.size(), header, nullptr, &message));
             EXPECT_TRUE(mentionsDepth(message)) << message;
         }},
        {".nam classification",
         [&] {
             std::string text;
             EXPECT_EQ(OlvarenVesh::classifyNamModel(R"({"config": {}, "deep": )" + deep + "}", &text), 3);
             EXPECT_TRUE(mentionsDepth(text)) << text;
         }},
        {".nam size class",
         [&] { EXPECT_EQ(OlvarenVesh::captureSizeClassOfText(R"({"architecture": "Linear", "config": )" + deep + "}"), ""); }},
        {".nam content test",
         [&] { EXPECT_FALSE(OlvarenVesh::looksLikeNamModel(R"({"architecture": "Linear", "deep": )" + deep + "}")); }},
        {".nam capture file",
         [&] {
             nlohmann::json document;
             std::string error;
             EXPECT_FALSE(vesh::parseNamText(R"({"architecture": "Linear", "deep": )" + deep + "}", &document, &error));
             EXPECT_TRUE(mentionsDepth(error)) << error;
         }},
        {"amp model file",
         [&] {
             vesh::ModelInfo info;
             std::string error;
             EXPECT_FALSE(vesh::readModelFile(dir.write("model.nam", R"({"deep": )" + deep + "}"), &info, &error));
             EXPECT_TRUE(mentionsDepth(error)) << error;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        c.check();
    }
}

}  // namespace
