/*
 * Turns a manifest and a folder of models into one .veshamp file. The arguments are checked first,
 * then the manifest is parsed and the files it names are gathered in memory under their package
 * names. The package is built from that map, unpacked again as a check, and only then written to
 * disk. Each step reports failure through a message string, which runBuild prints before returning
 * 1. Nothing is created at the output path unless every earlier step has succeeded.
 */
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <system_error>

#include "plugin/amp/package/manifest_parser.h"
#include "plugin/amp/package/package_payload.h"
#include "plugin/amp/package/package_reader.h"
#include "plugin/amp/package/package_writer.h"
#include "plugin/amp/package/trusted_keys.h"
#include "tools/common/command_line.h"
#include "tools/vesh-pack/commands.h"
#include "tools/vesh-pack/key_file.h"

namespace vesh_pack {

namespace fs = std::filesystem;
using namespace OlvarenVesh::veshamp;

namespace {

constexpr const char* kUsage =
    "usage: vesh-pack build --manifest M.json --models DIR [--sign KEY --key-id ID]\n"
    "                       [--kind official|community|dev] [--vendor TEXT] OUT.veshamp\n";

struct BuildArgs {
    fs::path manifest, models, key, out;
    std::string keyId, kind, vendor;
};

// True when the build can go ahead; otherwise *status is the exit status,
// with the help or the error already printed.
bool parseArgs(const std::vector<std::string>& args, BuildArgs& b, int* status) {
    // Sets the exit status and returns false in one go, so each check below is a single return.
    auto usageError = [&](const std::string& message) {
        *status = vesh::tools::usageError("vesh-pack", message, kUsage);
        return false;
    };
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(args,
                                       {{"--manifest", 1},
                                        {"--models", 1},
                                        {"--sign", 1},
                                        {"--key-id", 1},
                                        {"--kind", 1},
                                        {"--vendor", 1}},
                                       &cl, &error))
        return usageError(error);
    // Help also returns false: the build must not go on, and the status comes from showHelp.
    if (cl.help) {
        *status = vesh::tools::showHelp(kUsage);
        return false;
    }
    // Where a name occurs twice in the list, the later value wins.
    for (const vesh::tools::Option& o : cl.options) {
        const std::string& v = o.values[0];
        if (o.name == "--manifest") b.manifest = v;
        else if (o.name == "--models") b.models = v;
        else if (o.name == "--sign") b.key = v;
        else if (o.name == "--key-id") b.keyId = v;
        else if (o.name == "--kind") b.kind = v;
        else if (o.name == "--vendor") b.vendor = v;
    }
    if (cl.positionals.size() != 1) return usageError("build writes one OUT.veshamp");
    b.out = cl.positionals[0];
    if (b.manifest.empty() || b.models.empty()) return usageError("build needs --manifest and --models");
    // Passes when both are given or both are missing; exactly one of them is an error.
    if (b.key.empty() != b.keyId.empty()) return usageError("--sign and --key-id go together");
    return true;
}

// Reads a file into out. The size is checked before reading, so an oversized file is refused
// without being loaded, and an empty file gives an empty string.
bool readWhole(const fs::path& file, std::string& out, std::string& message) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        message = file.string() + ": " + ec.message();
        return false;
    }
    if (size > kMaxPayloadEntryBytes) {
        message = file.string() + ": larger than " + std::to_string(kMaxPayloadEntryBytes) + " bytes";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that could not be opened ends up here, since a failed open sets the fail bit without
    // eof.
    if (!in.eof() && in.fail()) {
        message = file.string() + ": read error";
        return false;
    }
    return true;
}

// UTC, to match the literal Z. The text has 20 characters, such as 1970-01-01T00:00:00Z for time
// zero, and so fits the buffer with its terminator.
std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Model paths are "models/<rest>"; the files come from DIR/<rest>.
bool collectFiles(const BuildArgs& b, const std::string& manifestText, const AmpManifest& m,
                  std::map<std::string, std::string>& files, std::string& message) {
    // The manifest goes in exactly as it was read, not written anew from the parsed form, and its
    // size counts towards the total.
    files["manifest.json"] = manifestText;
    uint64_t total = manifestText.size();
    // A set, because several variants may share a model: each path is read and counted once. Empty
    // paths, where a variant lacks an eco or hq model, are left out.
    std::set<std::string> wanted;
    for (const auto& ch : m.channels)
        for (const auto& v : ch.variants)
            for (const std::string* p : {&v.ecoModel, &v.hqModel})
                if (!p->empty()) wanted.insert(*p);
    std::vector<std::pair<std::string, fs::path>> sources;
    // Drops the 7 characters of the prefix for the file on disk only: "models/clean/a.bin" is read
    // from DIR/clean/a.bin but keeps its full name in the package.
    for (const auto& p : wanted) sources.emplace_back(p, b.models / p.substr(std::string("models/").size()));
    if (!m.uiLayout.empty()) {
        const fs::path layout(m.uiLayout);
        // The layout is looked up beside the manifest, not in the models folder. The test is on
        // the text, so a name like "ui/a..b.json" is refused as well.
        if (layout.is_absolute() || m.uiLayout.find("..") != std::string::npos) {
            message = "ui layout " + m.uiLayout + " must be a relative path without \"..\"";
            return false;
        }
        sources.emplace_back(m.uiLayout, b.manifest.parent_path() / layout);
    }
    for (const auto& [name, source] : sources) {
        if (!readWhole(source, files[name], message)) return false;
        total += files[name].size();
    }
    // readWhole limits each file by itself; this limits their sum together with the manifest.
    if (total > kMaxPayloadInflatedBytes) {
        message = inflatedTotalMessage();
        return false;
    }
    return true;
}

// Writes to a neighbouring .tmp file and renames it over the target. Both lie in the same folder,
// so the rename replaces an existing package in one step and a failed write leaves the old one as
// it was.
bool writeAtomically(const fs::path& out, const std::vector<uint8_t>& bytes, std::string& message) {
    const fs::path tmp = out.string() + ".tmp";
    {
        // The inner block closes the stream before the rename. The explicit flush brings out write
        // errors that would otherwise surface only in the destructor, where they are lost.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f.flush()) {
            message = tmp.string() + ": cannot write";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, out, ec);
    if (ec) {
        message = out.string() + ": " + ec.message();
        // This overwrites ec, so the message has to be put together before it.
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

int runBuild(const std::vector<std::string>& args) {
    BuildArgs b;
    int status = 0;
    if (!parseArgs(args, b, &status)) return status;
    const bool sign = !b.key.empty();
    // Without --kind the key decides: official with one, community without.
    if (b.kind.empty()) b.kind = sign ? "official" : "community";
    auto fail = [](const std::string& message) {
        std::cerr << "vesh-pack: " << message << "\n";
        return 1;
    };
    // Together these two checks make "official" and "signed" the same thing. For example, --kind
    // dev passes them without a key but is refused with one.
    if (sign && b.kind != "official") return fail("signed packages must be official (kind \"" + b.kind + "\")");
    if (!sign && b.kind == "official") return fail("an official package must be signed (--sign KEY --key-id ID)");
    if (sign && !isKeyIdText(b.keyId)) return fail("key id \"" + b.keyId + "\" must be 1..63 of [a-z0-9-], not starting with '-'");

    std::string message, manifestText;
    if (!readWhole(b.manifest, manifestText, message)) return fail(message);
    AmpManifest manifest;
    if (!parseManifestText(manifestText, manifest, &message)) return fail(b.manifest.filename().string() + ": " + message);

    std::map<std::string, std::string> files;
    if (!collectFiles(b, manifestText, manifest, files, message)) return fail(message);

    PackageFields fields;
    fields.packageId = manifest.packageId;
    fields.version = manifest.version;
    fields.displayName = manifest.displayName;
    fields.vendor = b.vendor;
    fields.kind = b.kind;
    fields.created = utcNow();
    for (const auto& ch : manifest.channels) fields.channels.push_back(ch.id);

    PackageSigner signer;
    // Holds the public half of the signing key for the check further down, and stays empty for an
    // unsigned package.
    KeyRing ring;
    if (sign) {
        signer.keyId = b.keyId;
        if (!readPrivateKey(b.key, signer.keys, message)) return fail(message);
        ring.keys.push_back({signer.keyId, signer.keys.publicKey});
    }
    std::vector<uint8_t> bytes;
    // A null signer asks for an unsigned package.
    if (!buildPackage(fields, files, sign ? &signer : nullptr, bytes, &message)) return fail(message);

    // Read the result back the way the plug-in will, before writing it.
    AmpPackage check;
    if (!verifyAndUnpack(bytes, check, &message, ring)) return fail("built package does not verify: " + message);
    if (!writeAtomically(b.out, bytes, message)) return fail(message);
    // The manifest is an entry of the map too, hence the minus one: two models and a layout make
    // four entries and print as 3 files.
    std::cout << b.out.string() << ": " << bytes.size() << " bytes, " << fields.kind << ", "
              << (sign ? "signed with key \"" + b.keyId + "\"" : std::string("unsigned")) << ", "
              << manifest.channels.size() << " channels, " << (files.size() - 1) << " files\n";
    return 0;
}

}  // namespace vesh_pack
