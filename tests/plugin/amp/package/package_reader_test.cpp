/*
 * Builds whole packages in memory or in temporary files and checks what the reader accepts,
 * refuses and leaves in AmpPackage. A package is a 16-byte prefix, the header JSON, the ZIP
 * payload and a 64-byte signature block, and the offsets used here follow from that. Helpers
 * rebuild a package after an edit, so lengths and digest match again and verification gets as far
 * as the rule under test; other cases alter finished bytes to hit the outer checks. Signed
 * packages are verified against a key ring passed in by the test.
 */
#include "plugin/amp/package/package_reader.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/amp/package/package_payload.h"
#include "plugin/amp/package/package_writer.h"
#include "tests/plugin/amp/package/package_test_fixture.h"
#include "tests/support/fifo_file.h"
#include "tests/support/temp_dir.h"

namespace OlvarenVesh::veshamp {
namespace {

using nlohmann::json;
using namespace vesh::test;

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kMiB = 1u << 20;

// The default ring is empty, which suits unsigned packages; a signed one needs a ring with its key
// id to get past the key lookup.
std::string verifyError(const Bytes& bytes, const KeyRing& ring = KeyRing{}) {
    AmpPackage package;
    std::string message;
    EXPECT_FALSE(verifyAndUnpack(bytes, package, &message, ring));
    return message;
}

// Offset 8 follows 4 bytes of magic, 2 of version and 2 of flags.
uint32_t headerLength(const Bytes& b) { return getU32(b, 8); }

// Signed official sample with its key ring.
struct SignedSample {
    // Members are initialised in declaration order and later ones use earlier ones: bytes needs
    // parts and signer, ring needs signer. Reordering them could read objects not yet constructed.
    PackageSigner signer = testSigner();
    PackageParts parts = sampleParts(sampleManifest(), "official");
    Bytes bytes = buildSample(parts, &signer);
    KeyRing ring = ringOf(signer);
};

// The same payload and signature block under an edited header.
Bytes reheadered(const SignedSample& s, const std::function<void(PackageFields&)>& edit) {
    const uint32_t h = headerLength(s.bytes);
    const Bytes payload(s.bytes.begin() + 16 + h, s.bytes.end() - 64);
    PackageFields fields = s.parts.fields;
    edit(fields);
    Bytes out = assemblePackage(0, packageHeaderJson(fields, &s.signer, payload), payload);
    // The old signature goes over the new package's last 64 bytes. Both sides count from the end
    // because an edited header may have a different length, which shifts the offset from the
    // start.
    std::copy(s.bytes.end() - 64, s.bytes.end(), out.end() - 64);
    return out;
}

Bytes unsignedWithManifest(const json& manifest, const std::string& kind = "community") {
    return buildSample(sampleParts(manifest, kind));
}

// The sizes are patched before the header is made from the same zip, so the digest covers the
// patched archive and verification goes on to the size checks. An unknown name throws, because an
// unpatched package would not test the limit.
Bytes unsignedWithDeclaredSizes(const std::map<std::string, uint32_t>& sizes) {
    const PackageParts parts = sampleParts();
    auto zip = zipOf(parts.files);
    for (const auto& [name, size] : sizes)
        if (!setDeclaredSize(zip, name, size)) throw std::runtime_error("no entry " + name);
    return unsignedPackage(parts.fields, zip);
}

TEST(PackageReader, SignedOfficialPackageVerifiesAgainstItsKeyRing) {
    SignedSample s;
    AmpPackage package;
    package.path = "kept.veshamp";
    std::string message;
    ASSERT_TRUE(verifyAndUnpack(s.bytes, package, &message, s.ring)) << message;
    EXPECT_EQ(package.path, "kept.veshamp");
    EXPECT_FALSE(package.header.isUnsigned());
    EXPECT_EQ(package.header.kind, "official");
    EXPECT_EQ(package.header.signatureKeyId, "test-key-1");
    EXPECT_EQ(package.manifest.packageId, "com.example.amp");
    EXPECT_EQ(package.manifest.channels.size(), 2u);

    // manifest.json plus each distinct model path once, whatever shares it.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : package.files) names.push_back(name);
    std::vector<std::string> expected = sampleModelPaths();
    // The comparison depends on order: manifest.json goes first because it sorts before the
    // models/ paths.
    expected.insert(expected.begin(), "manifest.json");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(package.files.at("models/lead.nam"), "model bytes of models/lead.nam");
    EXPECT_EQ(package.files.at("manifest.json"), s.parts.files.at("manifest.json"));

    // The test key is not one the build trusts.
    if (!builtinKeyRing().find("test-key-1")) {
        // The bytes that verified with s.ring are refused here, so trust comes from the ring and
        // not from the key id the package names. The condition skips this where the built-in ring
        // has that id.
        EXPECT_FALSE(verifyPackageBytes(s.bytes, package, &message));
        EXPECT_EQ(message, R"(signed by an unknown key "test-key-1" (not a OlvarenDSP package key this build trusts))");
    }
}

TEST(PackageReader, UnsignedCommunityAndDevPackagesLoadWithAnyRing) {
    for (const std::string kind : {"community", "dev"}) {
        const Bytes bytes = unsignedWithManifest(sampleManifest(), kind);
        // Guards the end() - 64 arithmetic below, which would step outside a shorter buffer.
        ASSERT_EQ(bytes.size() >= 64, true);
        EXPECT_TRUE(std::all_of(bytes.end() - 64, bytes.end(), [](uint8_t b) { return b == 0; }));
        AmpPackage package;
        std::string message;
        EXPECT_TRUE(verifyPackageBytes(bytes, package, &message)) << kind << ": " << message;
        EXPECT_TRUE(package.header.isUnsigned());
        EXPECT_EQ(package.header.kind, kind);
        // Seven is manifest.json plus six model files: four clean_* files, lead and lead_eco.
        EXPECT_EQ(package.files.size(), 7u);
        EXPECT_TRUE(verifyAndUnpack(bytes, package, &message, KeyRing{})) << kind << ": " << message;
    }
}

// For a signed package the signature is checked before the digest, so even a flipped payload byte
// reports the signature. Similar damage to an unsigned package reports a hash mismatch, as the
// "digest" row further down shows.
TEST(PackageReader, ChangesAfterSigningFailTheSignatureNotTheDigest) {
    SignedSample s;
    const std::string signatureFailed = "signature check failed: the package was modified or not signed by OlvarenDSP";
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes payloadByte = s.bytes;
    // Byte 40 of the payload. Toggling a bit with XOR guarantees a changed value whatever was
    // there.
    payloadByte[16 + headerLength(s.bytes) + 40] ^= 0x01;
    Bytes signatureByte = s.bytes;
    signatureByte[signatureByte.size() - 1] ^= 0x80;
    const Case cases[] = {
        {"vendor", reheadered(s, [](PackageFields& f) { f.vendor = "Someone Else"; })},
        {"created", reheadered(s, [](PackageFields& f) { f.created = "2030-01-01"; })},
        {"payload byte", payloadByte},
        {"signature byte", signatureByte},
    };
    for (const auto& c : cases) EXPECT_EQ(verifyError(c.bytes, s.ring), signatureFailed) << c.what;

    // Unchanged header text still verifies: the edit above is what breaks it.
    AmpPackage package;
    EXPECT_TRUE(verifyAndUnpack(reheadered(s, [](PackageFields&) {}), package, nullptr, s.ring));
}

TEST(PackageReader, UnknownKeyIsRefusedBeforeAnySignatureArithmetic) {
    SignedSample s;
    const std::string unknown = R"(signed by an unknown key "test-key-1" (not a OlvarenDSP package key this build trusts))";
    Bytes garbage = s.bytes;
    std::fill(garbage.end() - 64, garbage.end(), 0xff);   // not even a well-formed signature

    // Holds the right public key under another id. Lookup goes by id, so even the genuine package
    // is refused.
    KeyRing sameKeyOtherId;
    sameKeyOtherId.keys.push_back({"test-key-2", s.signer.keys.publicKey});
    // The garbage block must give the same message as the genuine one; were the signature examined
    // first, it would fail with the signature message instead.
    EXPECT_EQ(verifyError(garbage, KeyRing{}), unknown);
    EXPECT_EQ(verifyError(garbage, sameKeyOtherId), unknown);
    EXPECT_EQ(verifyError(s.bytes, sameKeyOtherId), unknown);

    // The first entry with the id decides, even when a later one would fit.
    KeyRing shadowed;
    // Only this signer's public key is used, filed under the id the package names. The signature
    // is then tried with the wrong key and fails, and the matching second entry does not rescue
    // it.
    shadowed.keys.push_back({"test-key-1", testSigner("x", 9).keys.publicKey});
    shadowed.keys.push_back({"test-key-1", s.signer.keys.publicKey});
    EXPECT_EQ(verifyError(s.bytes, shadowed),
              "signature check failed: the package was modified or not signed by OlvarenDSP");
}

TEST(PackageReader, RefusesDamagedFilesWithTheirMessages) {
    SignedSample s;
    // An unsigned package is the base because it can be edited without signing again, and
    // verifyError's empty ring is enough for it.
    const Bytes good = unsignedWithManifest(sampleManifest());
    const uint32_t h = headerLength(good);
    const std::string size = std::to_string(good.size());

    auto edited = [](Bytes b, const std::function<void(Bytes&)>& f) {
        f(b);
        return b;
    };
    // Builds header and payload to agree on size and digest, leaving only the edited header fields
    // to conflict with the manifest inside. extra is merged over the top-level entries after that.
    auto withHeader = [&](const std::function<void(PackageFields&, json&)>& edit, const Bytes& payload) {
        PackageFields fields = sampleParts().fields;
        json extra = json::object();
        edit(fields, extra);
        json header = json::parse(packageHeaderJson(fields, nullptr, payload));
        header.update(extra);
        return assemblePackage(kUnsignedFlag, header.dump(), payload);
    };
    const Bytes payload(good.begin() + 16 + h, good.end() - 64);
    // Wrapped with a matching digest later, so these bytes get through the hash check and fail
    // when opened as an archive.
    const Bytes notZip(500, 0x42);
    auto manifestEdited = [](const std::function<void(json&)>& edit) {
        json m = sampleManifest();
        edit(m);
        return unsignedWithManifest(m);
    };
    auto filesEdited = [](const std::function<void(std::map<std::string, std::string>&)>& edit) {
        PackageParts parts = sampleParts();
        edit(parts.files);
        return buildSample(parts);
    };

    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // The full size is 16 + header length + payload.bytes + 64. A file below it is reported as
    // truncated with both numbers, one above it as having trailing bytes, so cutting the whole
    // 64-byte block gives the same kind of message as cutting one byte. In the last row four
    // entries of 256 MiB pass one by one but already add up to 1073741824, so the remaining
    // entries push the total over. That total is judged before inflating, which would otherwise
    // report the false sizes first.
    const Case cases[] = {
        {"one byte short", Bytes(good.begin(), good.end() - 1),
         "truncated: " + std::to_string(good.size() - 1) + " of " + size + " bytes"},
        {"signature block missing", Bytes(good.begin(), good.end() - 64),
         "truncated: " + std::to_string(good.size() - 64) + " of " + size + " bytes"},
        {"one byte over", edited(good, [](Bytes& b) { b.push_back(0); }), "trailing bytes after the signature block"},
        {"wrong magic", edited(good, [](Bytes& b) { b[0] = 'P'; }), "not a .veshamp package (bad magic)"},
        {"version 2", edited(good, [](Bytes& b) { b[4] = 2; }), "unsupported .veshamp format version 2 (this build reads 1)"},
        {"header length 0", edited(good, [](Bytes& b) { putU32(b, 8, 0); }), "header length out of range"},
        {"header length over 1 MiB", edited(good, [](Bytes& b) { putU32(b, 8, kMiB + 1); }), "header length out of range"},
        {"digest", edited(good, [&](Bytes& b) { b[16 + h + 30] ^= 0x04; }),
         "payload hash mismatch (corrupted or tampered package)"},
        {"non-zero block on an unsigned package", edited(good, [](Bytes& b) { b.back() = 1; }),
         "unsigned package with a non-zero signature block"},
        {"unsigned official", unsignedWithManifest(sampleManifest(), "official"), "an official package must be signed"},
        {"signed community",
         [&] {
             // Signed with a key the empty ring does not hold, yet the kind is what gets reported,
             // so that rule comes before the key lookup.
             PackageParts parts = sampleParts();
             return buildSample(parts, &s.signer);
         }(),
         R"(signed packages must be official (kind "community"))"},
        {"payload not a ZIP", unsignedPackage(sampleParts().fields, notZip), "payload is not a valid ZIP archive"},
        {"no manifest", filesEdited([](auto& f) { f.erase("manifest.json"); }), "payload is missing manifest.json"},
        {"missing model", filesEdited([](auto& f) { f.erase("models/lead_eco.nam"); }),
         "payload is missing models/lead_eco.nam"},
        {"manifest not JSON", filesEdited([](auto& f) { f["manifest.json"] = "{\"schema\":"; }), "manifest: JSON parse error: "},
        {"header disagrees", withHeader([](PackageFields& f, json&) { f.version = "1.2.1"; }, payload),
         "header and manifest disagree on package_id / version / display_name"},
        {"header channels reordered", withHeader([](PackageFields& f, json&) { f.channels = {"lead", "clean"}; }, payload),
         "header channels differ from the manifest's channels"},
        {"header channels short", withHeader([](PackageFields& f, json&) { f.channels = {"clean"}; }, payload),
         "header channels differ from the manifest's channels"},
        {"ui layout missing", manifestEdited([](json& m) { m["ui"] = {{"layout", "ui/panel.json"}}; }),
         "payload is missing ui/panel.json"},
        // Manifest rules come back unchanged.
        {"model path with colon", manifestEdited([](json& m) { m["channels"][1]["variants"][0]["models"]["hq"] = "models/c:x.nam"; }),
         R"(manifest: model path "models/c:x.nam" must be models/....nam inside the package)"},
        {"latency text", manifestEdited([](json& m) { m["latency_samples"] = "0"; }),
         "manifest: latency_samples must be 0 (identical across variants, none added)"},
        {"ambiguous variants", manifestEdited([](json& m) { m["channels"][0]["variants"][1]["switches"]["bright"] = "off"; }),
         R"(channel "clean": two variants have the same switch states)"},
        // Sizes from the archive directory.
        {"entry declared over 256 MiB", unsignedWithDeclaredSizes({{"models/lead.nam", 256 * kMiB + 1}}),
         "payload: models/lead.nam is too large"},
        {"entry inflating past its declared size", unsignedWithDeclaredSizes({{"models/lead.nam", 10}}),
         "payload: cannot extract models/lead.nam (Zip archive inconsistent)"},
        {"manifest declared over 256 MiB", unsignedWithDeclaredSizes({{"manifest.json", 256 * kMiB + 1}}),
         "payload: manifest.json is too large"},
        {"entries over 1 GiB in total",
         unsignedWithDeclaredSizes({{"models/clean_off_eco.nam", 256 * kMiB},
                                    {"models/clean_off_hq.nam", 256 * kMiB},
                                    {"models/clean_on_eco.nam", 256 * kMiB},
                                    {"models/clean_on_hq.nam", 256 * kMiB}}),
         "payload: entries inflate to more than 1073741824 bytes in total"},
    };
    for (const auto& c : cases) {
        const std::string message = verifyError(c.bytes);
        // An expected text ending in a space is a prefix: the JSON library supplies the rest of
        // that message. A row must not have an empty message, since back() needs a character.
        if (c.message.back() == ' ') {
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        } else {
            EXPECT_EQ(message, c.message) << c.what;
        }
    }
}

TEST(PackageReader, PayloadLengthMustMatchTheFile) {
    const PackageParts parts = sampleParts();
    const Bytes payload = zipOf(parts.files);
    for (const long delta : {10L, -10L}) {
        json header = json::parse(packageHeaderJson(parts.fields, nullptr, payload));
        header["payload"]["bytes"] = static_cast<long>(payload.size()) + delta;
        const Bytes bytes = assemblePackage(kUnsignedFlag, header.dump(), payload);
        // Declaring 10 bytes too many makes the file look 10 short; declaring 10 too few leaves 10
        // bytes behind the expected end. The payload itself is intact in both cases.
        const std::string expected =
            delta > 0 ? "truncated: " + std::to_string(bytes.size()) + " of " + std::to_string(bytes.size() + delta) + " bytes"
                      : "trailing bytes after the signature block";
        EXPECT_EQ(verifyError(bytes), expected) << delta;
    }
}

TEST(PackageReader, InflatedTotalMayReachButNotPassOneGiB) {
    const PackageParts parts = sampleParts();
    // The three entries whose sizes are not patched below. Taking rest off the fourth large entry
    // makes the sum 4 * 256 MiB + extra: 1073741824 passes the total, 1073741825 does not.
    const uint32_t rest = static_cast<uint32_t>(parts.files.at("manifest.json").size() +
                                                parts.files.at("models/lead.nam").size() +
                                                parts.files.at("models/lead_eco.nam").size());
    for (const uint32_t extra : {0u, 1u}) {
        const Bytes bytes = unsignedWithDeclaredSizes({{"models/clean_off_eco.nam", 256 * kMiB},
                                                       {"models/clean_off_hq.nam", 256 * kMiB},
                                                       {"models/clean_on_eco.nam", 256 * kMiB},
                                                       {"models/clean_on_hq.nam", 256 * kMiB - rest + extra}});
        // At exactly 1 GiB the total passes and the first lying entry is
        // caught while inflating instead.
        EXPECT_EQ(verifyError(bytes), extra ? "payload: entries inflate to more than 1073741824 bytes in total"
                                            : "payload: cannot extract models/clean_off_eco.nam (Zip archive inconsistent)");
    }
}

TEST(PackageReader, FindsModelEntriesWhoseNameDiffersInCase) {
    PackageParts parts = sampleParts();
    parts.files["MODELS/Lead.NAM"] = parts.files.at("models/lead.nam");
    parts.files.erase("models/lead.nam");
    AmpPackage package;
    std::string message;
    ASSERT_TRUE(verifyAndUnpack(buildSample(parts), package, &message, KeyRing{})) << message;
    // Extracted files are stored under the path the manifest uses, so later lookups need not know
    // how the archive spelled the name.
    EXPECT_EQ(package.files.at("models/lead.nam"), "model bytes of models/lead.nam");
    EXPECT_EQ(package.files.count("MODELS/Lead.NAM"), 0u);
}

TEST(PackageReader, AcceptsOptionalHeaderAndManifestForms) {
    struct Case {
        const char* what;
        std::function<void(PackageParts&)> edit;
    };
    const Case cases[] = {
        {"header channels in manifest order", [](PackageParts& p) { p.fields.channels = {"clean", "lead"}; }},
        {"ui layout present", [](PackageParts& p) {
             json m = json::parse(p.files["manifest.json"]);
             m["ui"] = {{"layout", "ui/panel.json"}};
             p.files["manifest.json"] = m.dump();
             // Spelled differently from the manifest's ui/panel.json to show that the layout is
             // also found regardless of case.
             p.files["UI/Panel.json"] = "{}";
         }},
        {"latency 0.5", [](PackageParts& p) {
             json m = json::parse(p.files["manifest.json"]);
             m["latency_samples"] = 0.5;
             p.files["manifest.json"] = m.dump();
         }},
        {"latency false", [](PackageParts& p) {
             json m = json::parse(p.files["manifest.json"]);
             m["latency_samples"] = false;
             p.files["manifest.json"] = m.dump();
         }},
        {"extra entries", [](PackageParts& p) { p.files["readme.txt"] = "hello"; }},
    };
    for (const auto& c : cases) {
        PackageParts parts = sampleParts();
        c.edit(parts);
        AmpPackage package;
        std::string message;
        EXPECT_TRUE(verifyAndUnpack(buildSample(parts), package, &message, KeyRing{})) << c.what << ": " << message;
        // The readme row stays at seven too: an entry the manifest does not name is accepted but
        // left out of files.
        EXPECT_EQ(package.files.size(), 7u) << c.what;   // the layout is located, not extracted
    }
}

TEST(PackageReader, ResetsTheRecordButKeepsItsPath) {
    AmpPackage package;
    package.path = "a.veshamp";
    package.files["stale"] = "x";
    package.header.kind = "official";
    // Eight bytes are too short for the 16-byte prefix, so this fails at an early check; the old
    // contents must be gone even then. The message pointer may be null.
    EXPECT_FALSE(verifyAndUnpack(Bytes(8, 0), package, nullptr, KeyRing{}));
    EXPECT_EQ(package.path, "a.veshamp");
    EXPECT_TRUE(package.files.empty());
    EXPECT_EQ(package.header.kind, "");
}

TEST(PackageReader, ReadsPackageFiles) {
    TempDir dir;
    SignedSample s;
    const auto signedFile = dir.write("signed.veshamp", std::string(s.bytes.begin(), s.bytes.end()));
    const Bytes community = unsignedWithManifest(sampleManifest());
    const auto communityFile = dir.write("Community.VESHAMP", std::string(community.begin(), community.end()));

    AmpPackage package;
    std::string message;
    ASSERT_TRUE(readPackageFile(signedFile, package, &message, &s.ring)) << message;
    EXPECT_EQ(package.path, signedFile);
    // Goes through readPackage, which must accept the upper-case extension. No ring is given, and
    // an unsigned package needs none.
    ASSERT_TRUE(readPackage(communityFile, package, &message)) << message;
    EXPECT_EQ(package.path, communityFile);
    EXPECT_EQ(package.files.size(), 7u);

    // A failed verification still records which file it was.
    const auto cut = dir.write("cut.veshamp", std::string(community.begin(), community.end() - 1));
    EXPECT_FALSE(readPackageFile(cut, package, &message));
    EXPECT_EQ(package.path, cut);
    EXPECT_EQ(message.rfind("truncated: ", 0), 0u) << message;

    const auto missing = dir / "missing.veshamp";
    // A file that cannot be opened leaves path alone, so it still names the previous one; the
    // check below relies on the cut package having been read just before.
    EXPECT_FALSE(readPackage(missing, package, &message));
    EXPECT_EQ(message, "cannot open " + missing.string());
    EXPECT_EQ(package.path, cut);
}

TEST(PackageReader, RefusesWhatIsNotARegularFileByName) {
    TempDir dir;
    const vesh::test::FifoFile fifo(dir / "fifo.veshamp");
    std::filesystem::create_directories(dir / "folder.veshamp");
    // Both names carry the package extension, so only the file type can give them away. The type
    // has to be tested before opening, since opening a FIFO for reading can block until a writer
    // appears.
    for (const auto& path : {fifo.path(), dir / "folder.veshamp"}) {
        AmpPackage package;
        std::string message;
        EXPECT_FALSE(readPackage(path, package, &message));
        EXPECT_EQ(message, "not a regular file: " + path.string());
    }
}

}  // namespace
}  // namespace OlvarenVesh::veshamp
