/*
 * Builds folders of amp packages and model files, scans them, and checks the catalogue that comes
 * out: channels, packages, variant count and log. A scan test writes its files first, then passes
 * scanAmpSources a list of package folders and one models folder, and reads the AmpCatalogue it
 * filled. Where a log line quotes a reason from the package reader, the engine or the classifier,
 * the test asks that component about the same input and builds the expected line from its answer.
 * The scan's own wording is spelled out. The last two tests call matchesManifestKnobs and
 * logFileName without a scan.
 */
#include "plugin/amp/catalogue/catalogue_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/amp/catalogue/amp_file_classification.h"
#include "tests/plugin/amp/catalogue/catalogue_scan_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::PackageChannel;
using vesh::test::PackageContent;
using vesh::test::simplePackage;
using vesh::test::smallModel;
using vesh::test::TempDir;
using vesh::test::withAmp;
using vesh::test::writePackage;
using vesh::test::writePair;
using nlohmann::json;

// Keeps the catalogue's order and repeats, so comparing the result checks both of them as well as
// the members.
std::vector<std::string> channelIds(const AmpCatalogue& catalogue) {
    std::vector<std::string> ids;
    for (const auto& c : catalogue.channels) ids.push_back(c.channelId);
    return ids;
}

// Gives ids c0, c1 and so on up to count - 1. The empty second field lets simplePackage name the
// models "c0_model", "c1_model", so two packages made this way share model channel ids.
std::vector<PackageChannel> numberedChannels(int count) {
    std::vector<PackageChannel> out;
    for (int i = 0; i < count; ++i) out.push_back({"c" + std::to_string(i), ""});
    return out;
}

// Only the text matters here: the scan appends it to its log lines for model files, and the class
// number is dropped.
std::string classification(const fs::path& file) {
    std::string text;
    classifyAmpFile(file, &text);
    return text;
}

TEST(CatalogueScan, NewestVersionWinsAndTiesKeepTheFirstMet) {
    TempDir dir;
    const fs::path first = dir / "resources";
    const fs::path second = dir / "documents";
    writePackage(dir, "resources/z.veshamp", simplePackage("com.x", "1.9", {{"old", ""}}));
    writePackage(dir, "documents/a.veshamp", simplePackage("com.x", "1.10", {{"new", ""}}));
    // Equal versions: byte order puts "B" before "a"; the first folder wins.
    writePackage(dir, "resources/a.veshamp", simplePackage("com.y", "2.0", {{"lower", ""}}));
    // "2.0.0", "2.0" and "2" are equal because missing parts count as zero, so the three com.y
    // files tie. The upper-case extension shows that package files are found regardless of case.
    writePackage(dir, "resources/B.VESHAMP", simplePackage("com.y", "2.0.0", {{"upper", ""}}));
    writePackage(dir, "documents/0.veshamp", simplePackage("com.y", "2", {{"later", ""}}));
    // Not scanned: a subfolder, another extension.
    writePackage(dir, "resources/sub/c.veshamp", simplePackage("com.z", "1", {{"deep", ""}}));
    writePackage(dir, "resources/c.zip", simplePackage("com.w", "1", {{"zip", ""}}));
    // Starts with the right four bytes, so the refusal has to come from reading the package and
    // not from the magic check.
    const fs::path junk = dir.write("resources/junk.veshamp", "QAMP but nothing else");

    AmpCatalogue catalogue;
    // An empty path and folders that don't exist are passed over without a log line, and the
    // folders after them are still scanned.
    scanAmpSources(catalogue, {fs::path(), first, dir / "missing", second}, dir / "no-models");
    // com.x takes 1.10 from the second folder over 1.9 from the first. com.y is met first, in
    // B.VESHAMP, yet com.x leads the list, so the result doesn't follow the order of meeting.
    EXPECT_EQ(channelIds(catalogue), (std::vector<std::string>{"com.x/new", "com.y/upper"}));
    ASSERT_EQ(catalogue.packages.size(), 2u);
    EXPECT_EQ(catalogue.packages[0].header.version, "1.10");
    // The folder list is kept as it was given, with the empty and the missing entry in place.
    EXPECT_EQ(catalogue.folders, (std::vector<fs::path>{fs::path(), first, dir / "missing", second}));

    veshamp::AmpPackage refused;
    std::string message;
    ASSERT_FALSE(veshamp::readPackage(junk, refused, &message));
    // Older and tied versions lose without a log line. "rejected" marks a file that can't be read
    // as a package; the other tests show "skipped" for one that reads well but can't be used.
    EXPECT_EQ(catalogue.log, "junk.veshamp: rejected: " + message + "\n");
}

// The newest version is chosen before its models are checked. When 1.1 then fails, the scan
// doesn't fall back to the working 1.0, and com.z is missing altogether.
TEST(CatalogueScan, NewestVersionThatFailsLeavesThePackageOut) {
    TempDir dir;
    writePackage(dir, "amps/old.veshamp", simplePackage("com.z", "1.0", {{"main", ""}}));
    auto broken = simplePackage("com.z", "1.1", {{"main", ""}});
    // Changes the manifest alone; simplePackage has already written the models with the knob
    // "gain", so the two now disagree.
    broken.manifest["knobs"][0]["id"] = "drive";   // the models say "gain"
    writePackage(dir, "amps/new.veshamp", broken);

    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {dir / "amps"}, fs::path());
    EXPECT_TRUE(catalogue.channels.empty());
    EXPECT_TRUE(catalogue.packages.empty());
    EXPECT_EQ(catalogue.log, "new.veshamp: skipped: channel \"main\": knob 1 is \"drive\" in the manifest but "
                             "\"gain\" (or another train_range) in the model\n");
}

TEST(CatalogueScan, PackageIsAllOrNothing) {
    TempDir dir;
    auto content = simplePackage("com.a.amp", "1", {{"good", ""}, {"bad", ""}});
    // The eco model of "bad" and both models of "good" stay valid, so a single broken file has to
    // keep the whole package out, "good" included.
    content.files["models/bad.hq.nam"] = "{not json";
    writePackage(dir, "amps/amp.veshamp", content);
    writePackage(dir, "amps/after.veshamp", simplePackage("com.b", "1", {{"fine", ""}}));

    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {dir / "amps"}, fs::path());
    EXPECT_EQ(channelIds(catalogue), (std::vector<std::string>{"com.b/fine"}));
    ASSERT_EQ(catalogue.packages.size(), 1u);
    // The index points into the packages that got in, so the skipped one leaves no gap before
    // com.b.
    EXPECT_EQ(catalogue.channels[0].packageIndex, 0);

    // Loads the same two texts under the same names straight into an engine to get its message.
    // The names have to match the paths in the package, as the message may quote them.
    auto engine = vesh::createAmpEngine();
    std::string message;
    ASSERT_FALSE(engine->loadChannelFromMemory(0, content.files["models/bad.eco.nam"], "{not json",
                                               "models/bad.eco.nam", "models/bad.hq.nam", &message));
    EXPECT_EQ(catalogue.log, "amp.veshamp: skipped: " + message + "\n");
}

// The manifest lists no knobs, and an empty list agrees with whatever knobs a model has. Both
// variants therefore pass that check one by one, and only comparing them with each other finds
// "gain" against "drive".
TEST(CatalogueScan, VariantsWithDifferentKnobsSkipThePackage) {
    TempDir dir;
    PackageContent content;
    content.manifest = json::parse(R"({
      "schema": "vesh.amp/1", "package_id": "com.k", "version": "1", "display_name": "K", "sample_rate": 48000,
      "switches": [{"id": "bright", "label": "Bright", "scope": "amp",
                    "options": [{"id": "off", "label": "Off"}, {"id": "on", "label": "On"}], "default": "off"}],
      "channels": [{"id": "main", "display_name": "Main", "variants": [
        {"switches": {"bright": "off"}, "models": {"eco": "models/off.nam"}},
        {"switches": {"bright": "on"}, "models": {"eco": "models/on.nam"}}]}]
    })");
    content.files["models/off.nam"] = smallModel("k_off", "eco", {"gain"}).dump();
    content.files["models/on.nam"] = smallModel("k_on", "eco", {"drive"}).dump();
    writePackage(dir, "amps/k.veshamp", content);

    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {dir / "amps"}, fs::path());
    EXPECT_TRUE(catalogue.channels.empty());
    EXPECT_EQ(catalogue.log, "k.veshamp: skipped: channel \"main\": variants have different knobs\n");
}

TEST(CatalogueScan, PackageChannelRecords) {
    TempDir dir;
    PackageContent content;
    content.manifest = json::parse(R"({
      "schema": "vesh.amp/1", "package_id": "com.acme.plexi", "version": "1.2", "display_name": "Plexi",
      "sample_rate": 48000,
      "switches": [{"id": "voice", "label": "Voice", "scope": "amp", "default": "mid",
                    "options": [{"id": "low", "label": "Low"}, {"id": "mid", "label": "Mid"},
                                {"id": "high", "label": "High"}]}],
      "knobs": [{"id": "gain", "label": "Gain", "default": 0.5}],
      "channels": [
        {"id": "lead", "display_name": "Lead", "order": 2, "variants": [
          {"switches": {"voice": "low"}, "models": {"eco": "models/l0e.nam", "hq": "models/l0h.nam"}},
          {"switches": {"voice": "mid"}, "models": {"eco": "models/l1e.nam", "hq": "models/l1h.nam"}},
          {"switches": {"voice": "high"}, "models": {"hq": "models/l2h.nam"}}]},
        {"id": "clean", "display_name": "Clean", "variants": [{"models": {"eco": "models/c.nam"}}]}]
    })");
    // In each name the digit is the variant's place in the manifest and the last letter the size:
    // "l1h" is the hq model of variant 1, "mid". There is no "l2e", so "high" has hq only.
    const char* names[] = {"l0e", "l0h", "l1e", "l1h", "l2h"};
    for (const char* n : names) {
        const std::string size = std::string(n).back() == 'e' ? "eco" : "hq";
        // One variant's models name another amp: its id joins the amp keys.
        json doc = smallModel(std::string("plexi_lead_") + n[1], size);
        // Both sizes of variant 1 get the same amp id, so the pair stays consistent while
        // differing from the other variants.
        if (n[1] == '1') doc = withAmp(doc, "jcm");
        content.files[std::string("models/") + n + ".nam"] = doc.dump();
    }
    content.files["models/c.nam"] = smallModel("plexi_clean", "eco").dump();
    writePackage(dir, "amps/plexi.veshamp", content);

    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {dir / "amps"}, fs::path());
    ASSERT_EQ(channelIds(catalogue), (std::vector<std::string>{"com.acme.plexi/lead", "com.acme.plexi/clean"}))
        << catalogue.log;
    EXPECT_EQ(catalogue.log, "");
    EXPECT_EQ(catalogue.packages[0].ampKeys, (std::vector<std::string>{"jcm", "plexi"}));

    const AmpChannel& lead = catalogue.channels[0];
    EXPECT_EQ(lead.displayName, "Plexi Lead");
    EXPECT_EQ(lead.ampId, "com.acme.plexi");
    EXPECT_EQ(lead.ampDisplayName, "Plexi");
    EXPECT_EQ(lead.channelDisplayName, "Lead");
    EXPECT_EQ(lead.order, 2);
    // A size counts for the channel only if each variant has it. One variant without eco turns
    // hasEco off, while hq is there in all three.
    EXPECT_FALSE(lead.hasEco);   // the last variant has no eco model
    EXPECT_TRUE(lead.hasHq);
    // The single switch sits in place 0, so only the lowest bit is set, and its three options give
    // the 3 in optionCounts. Unused places stay 0.
    EXPECT_EQ(lead.selectorMask, 1u);
    EXPECT_EQ(lead.scopeMask, 1u);
    EXPECT_EQ(lead.optionCounts, (std::array<std::int32_t, 4>{3, 0, 0, 0}));
    // These paths are for models that lie on disk as files of their own. For a package the
    // variants carry the paths inside it instead.
    EXPECT_TRUE(lead.ecoPath.empty() && lead.hqPath.empty());
    ASSERT_EQ(lead.knobs.size(), 1u);
    EXPECT_EQ(lead.knobs[0].name, "gain");
    ASSERT_EQ(lead.variants.size(), 3u);
    // One option index per switch place: "high" is the third option, hence 2, and -1 fills the
    // places without a switch. "clean" names no switch and so has -1 in all four.
    EXPECT_EQ(lead.variants[2].options, (std::array<std::int32_t, 4>{2, -1, -1, -1}));
    EXPECT_EQ(lead.variants[2].modelChannelId, "plexi_lead_2");
    EXPECT_EQ(lead.variants[2].ecoModelPath, "");
    EXPECT_EQ(lead.variants[2].hqModelPath, "models/l2h.nam");

    const AmpChannel& clean = catalogue.channels[1];
    EXPECT_TRUE(clean.hasEco);
    EXPECT_FALSE(clean.hasHq);
    EXPECT_EQ(clean.selectorMask, 0u);
    EXPECT_EQ(clean.variants[0].options, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    // Engine slots are counted across channels, not within one: after the three variants of
    // "lead", the only variant of "clean" has slot 3, and the total is 4.
    EXPECT_EQ(clean.variants[0].engineSlot, 3);
    EXPECT_EQ(catalogue.variantCount, 4);
}

// The limit is 32 channels and a package enters whole or not at all. 30 are in after the first, 30
// + 3 = 33 is too many, so the second is skipped, but the scan goes on and 30 + 2 = 32 still fits.
// Pairs from the models folder come after the packages and find no room.
TEST(CatalogueScan, ChannelLimitCountsPackagesFirst) {
    TempDir dir;
    writePackage(dir, "amps/1.veshamp", simplePackage("a.big", "1", numberedChannels(30)));
    writePackage(dir, "amps/2.veshamp", simplePackage("b.three", "1", numberedChannels(3)));
    writePackage(dir, "amps/3.veshamp", simplePackage("c.two", "1", numberedChannels(2)));
    writePair(dir, "models", "p1", "pair_one");
    writePair(dir, "models", "p2", "pair_two");
    dir.write("models/lone.nam", "{}");

    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {dir / "amps"}, dir / "models");
    EXPECT_EQ(catalogue.channels.size(), 32u);
    EXPECT_EQ(catalogue.channels.back().channelId, "c.two/c1");
    EXPECT_EQ(catalogue.packages.size(), 2u);
    EXPECT_EQ(catalogue.variantCount, 32);
    // The first pair over the limit is logged and p2 gets no line of its own. Lone files are still
    // reported, as they take up no channel.
    EXPECT_EQ(catalogue.log, "2.veshamp: skipped: more than 32 channels installed\n"
                             "p1: skipped: more than 32 channels installed\n"
                             "lone.nam: not an amp channel pair: " +
                                 classification(dir / "models/lone.nam") + "\n");
}

// A base name with just one of its two files is enough for a channel, as "solo" shows. The
// suffixes are matched with their case, so "Loud.ECO.nam" is a lone file, and so are ".eco.nam"
// and ".hq.nam", which have no base name to pair them by.
TEST(CatalogueScan, ModelPairsAndLoneFiles) {
    TempDir dir;
    writePair(dir, "models", "amp_clean", "amp_clean");
    dir.write("models/solo.eco.nam", smallModel("solo", "eco").dump());
    dir.write("models/Loud.ECO.nam", smallModel("loud", "eco").dump());
    dir.write("models/.eco.nam", smallModel("nameless", "eco").dump());
    dir.write("models/.hq.nam", smallModel("nameless", "hq").dump());
    dir.write("models/broken.eco.nam", "{broken");
    dir.write("models/onlyhq.hq.nam", smallModel("onlyhq", "eco").dump());   // says eco, given as hq
    dir.write("models/notes.txt", "x");
    fs::create_directories(dir / "models/folder.eco.nam");

    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {}, dir / "models");
    EXPECT_EQ(channelIds(catalogue), (std::vector<std::string>{"amp_clean", "solo"}));
    const AmpChannel& pair = catalogue.channels[0];
    EXPECT_EQ(pair.ecoPath, dir / "models/amp_clean.eco.nam");
    EXPECT_EQ(pair.hqPath, dir / "models/amp_clean.hq.nam");
    EXPECT_TRUE(pair.hasEco && pair.hasHq);
    // -1 marks a channel that came from the models folder and belongs to no package.
    EXPECT_EQ(pair.packageIndex, -1);
    ASSERT_EQ(pair.variants.size(), 1u);
    EXPECT_EQ(pair.variants[0].ecoPath, pair.ecoPath);
    EXPECT_EQ(pair.variants[0].modelChannelId, "amp_clean");
    EXPECT_EQ(pair.variants[0].options, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    const AmpChannel& solo = catalogue.channels[1];
    EXPECT_TRUE(solo.hasEco);
    EXPECT_FALSE(solo.hasHq);
    EXPECT_TRUE(solo.hqPath.empty());

    // Loads the two failing files as the scan is expected to, with an empty path for the half that
    // isn't there, so the messages can be compared word for word.
    auto engine = vesh::createAmpEngine();
    std::string brokenMessage, hqMessage;
    engine->loadChannel(0, dir / "models/broken.eco.nam", fs::path(), &brokenMessage);
    engine->loadChannel(0, fs::path(), dir / "models/onlyhq.hq.nam", &hqMessage);
    std::string log = catalogue.log;
    const std::vector<std::string> pairLines = {
        "broken: skipped: " + brokenMessage + " [" + classification(dir / "models/broken.eco.nam") + "]\n",
        "onlyhq: skipped: " + hqMessage + " [" + classification(dir / "models/onlyhq.hq.nam") + "]\n",
    };
    // Pair lines come first, in base order; lone files follow in listing order.
    EXPECT_EQ(log.substr(0, pairLines[0].size() + pairLines[1].size()), pairLines[0] + pairLines[1]);
    for (const char* lone : {"Loud.ECO.nam", ".eco.nam", ".hq.nam"}) {
        const std::string line = std::string(lone) + ": not an amp channel pair: " +
                                 classification(dir / "models" / lone) + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // Two pair lines and three lone files make five, which shows that notes.txt and the folder
    // named like a model leave no line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5);
}

// Two things hide a pair: its channel id is one that a package's model declares, as with
// "old_lead", or its amp is one of the package's keys, as with "plexi_crunch". Sharing only the
// ending "crunch" isn't enough. The file's base name plays no part in the match and shows up only
// in the log.
TEST(CatalogueScan, PackagesHidePairsTheyReplace) {
    TempDir dir;
    writePackage(dir, "amps/p.veshamp", simplePackage("com.acme.plexi", "1", {{"lead", "old_lead"}}));
    writePair(dir, "models", "a_moved", "old_lead");        // a variant's model channel id
    writePair(dir, "models", "b_sibling", "plexi_crunch");  // the package's amp key
    writePair(dir, "models", "c_own", "other_crunch");

    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {dir / "amps"}, dir / "models");
    EXPECT_EQ(channelIds(catalogue), (std::vector<std::string>{"com.acme.plexi/lead", "other_crunch"}));
    EXPECT_EQ(catalogue.log, "a_moved: hidden: replaced by an installed amp package\n"
                             "b_sibling: hidden: replaced by an installed amp package\n");
}

// The id comes from the models, not the file names, and pairs aren't checked against each other
// for repeats. Both stay, ordered by base name, and each takes a variant, so code that looks up a
// channel by id can meet two.
TEST(CatalogueScan, PairsWithOneChannelIdBothEnter) {
    TempDir dir;
    writePair(dir, "models", "first", "twin");
    writePair(dir, "models", "second", "twin");
    AmpCatalogue catalogue;
    scanAmpSources(catalogue, {}, dir / "models");
    EXPECT_EQ(channelIds(catalogue), (std::vector<std::string>{"twin", "twin"}));
    EXPECT_EQ(catalogue.channels[0].ecoPath.filename(), "first.eco.nam");
    EXPECT_EQ(catalogue.variantCount, 2);
}

TEST(CatalogueScan, MatchesManifestKnobs) {
    veshamp::AmpManifest manifest;
    veshamp::ManifestChannel lead;
    lead.id = "lead";
    // An empty channel list means the knob applies to every channel, "lead" included; a list that
    // doesn't name "lead" leaves the knob out of the comparison.
    auto manifestKnob = [](const std::string& id, float lo, float hi, std::vector<std::string> channels = {}) {
        veshamp::ManifestKnob k;
        k.id = id;
        k.trainLow = lo;
        k.trainHigh = hi;
        k.channels = std::move(channels);
        return k;
    };
    auto modelKnob = [](const std::string& name, float lo, float hi) {
        vesh::KnobInfo k;
        k.name = name;
        k.trainLo = lo;
        k.trainHi = hi;
        return k;
    };
    struct Case {
        const char* what;
        std::vector<veshamp::ManifestKnob> manifestKnobs;
        std::vector<vesh::KnobInfo> modelKnobs;
        bool ok;
        std::string reason;
    };
    // Knobs are compared in order, by name and by exact range: 0.50001 against 0.5 already fails.
    // The message numbers them from 1 and has the same form for a wrong range as for a wrong name,
    // which is why "bass" appears twice in the range case. In the count case the model's extra
    // knob is an error, not ignored.
    const Case cases[] = {
        {"no manifest knobs", {}, {modelKnob("anything", 0, 1)}, true, ""},
        {"equal", {manifestKnob("gain", 0.2f, 0.8f)}, {modelKnob("gain", 0.2f, 0.8f)}, true, ""},
        {"other channel's knob left out",
         {manifestKnob("gain", 0, 1), manifestKnob("tone", 0, 1, {"clean"})}, {modelKnob("gain", 0, 1)}, true, ""},
        {"name", {manifestKnob("gain", 0, 1)}, {modelKnob("drive", 0, 1)}, false,
         "knob 1 is \"gain\" in the manifest but \"drive\" (or another train_range) in the model"},
        {"range", {manifestKnob("gain", 0, 1), manifestKnob("bass", 0.5f, 1)},
         {modelKnob("gain", 0, 1), modelKnob("bass", 0.50001f, 1)}, false,
         "knob 2 is \"bass\" in the manifest but \"bass\" (or another train_range) in the model"},
        {"count", {manifestKnob("gain", 0, 1)}, {modelKnob("gain", 0, 1), modelKnob("bass", 0, 1)}, false,
         "the manifest lists 1 knobs, the model has 2"},
    };
    for (const auto& c : cases) {
        manifest.knobs = c.manifestKnobs;
        vesh::ChannelInfo info;
        info.knobs = c.modelKnobs;
        std::string reason;
        EXPECT_EQ(matchesManifestKnobs(info, manifest, lead, &reason), c.ok) << c.what;
        // The reason starts out empty, so on a match this also checks that nothing was written to
        // it.
        EXPECT_EQ(reason, c.reason) << c.what;
        // A null reason is allowed and must not change the answer.
        EXPECT_EQ(matchesManifestKnobs(info, manifest, lead, nullptr), c.ok) << c.what;
    }
}

// Valid UTF-8 passes unchanged, and each byte that can't be decoded becomes its own U+FFFD, the
// bytes ef bf bd. In the second name c3 opens a two-byte character but a dot follows, so c3 is
// replaced and the dot is kept. The encoded surrogate is refused as a whole and gives three
// replacements for its three bytes.
TEST(CatalogueScan, LogFileNamesAreUtf8) {
    EXPECT_EQ(logFileName("/x/caf\xc3\xa9.veshamp"), "caf\xc3\xa9.veshamp");
    EXPECT_EQ(logFileName("/x/bad\xff\xc3.nam"), "bad\xef\xbf\xbd\xef\xbf\xbd.nam");
    EXPECT_EQ(logFileName("/x/\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");   // a surrogate
}

}  // namespace
