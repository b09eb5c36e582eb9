/*
 * Prints what a package contains and whether the reader accepts it. readPackage does the checking
 * and fills the package; the printing follows in the order header, channels, verdict. A refused
 * package can still show its header, so the verdict line and the exit code, not the header, tell
 * the outcome.
 */
#include <iostream>

#include "plugin/amp/package/package_reader.h"
#include "tools/vesh-pack/commands.h"

namespace vesh_pack {

using namespace OlvarenVesh::veshamp;

namespace {

void printHeader(const PackageHeader& h) {
    std::cout << "format:       " << h.formatVersion << ", flags " << h.flags
              << (h.isUnsigned() ? " (unsigned)" : " (signed)") << "\n"
              << "package_id:   " << h.packageId << "\n"
              << "version:      " << h.version << "\n"
              << "display_name: " << h.displayName << "\n"
              << "vendor:       " << h.vendor << "\n"
              << "kind:         " << h.kind << "\n"
              << "engine_min:   " << h.engineMin << "\n"
              << "created:      " << h.created << "\n";
    // The signature fields are left out for an unsigned package.
    if (!h.isUnsigned()) std::cout << "signature:    " << h.signatureAlg << ", key " << h.signatureKeyId << "\n";
    std::cout << "payload:      " << h.payloadBytes << " bytes, blake2b " << h.payloadBlake2b << "\n";
}

// Lists each channel with its variants: the switch positions a variant stands for, then its two
// model paths, with "-" for a missing one.
void printChannels(const AmpManifest& m) {
    std::cout << "channels:     " << m.channels.size() << "\n";
    for (const auto& ch : m.channels) {
        std::cout << "  " << ch.id << " \"" << ch.displayName << "\" order " << ch.order << ", "
                  << ch.variants.size() << " variant(s)\n";
        for (const auto& v : ch.variants) {
            std::cout << "   ";
            // options[j] is an index into the options of switch j, and a negative one prints
            // nothing. With options {1, -1} only the first switch appears, with its second option.
            // The loop ends at the shorter of the two lists.
            for (size_t j = 0; j < m.switches.size() && j < v.options.size(); ++j)
                if (v.options[j] >= 0) std::cout << " " << m.switches[j].id << "=" << m.switches[j].options[v.options[j]].id;
            std::cout << "  eco " << (v.ecoModel.empty() ? "-" : v.ecoModel) << "  hq "
                      << (v.hqModel.empty() ? "-" : v.hqModel) << "\n";
        }
    }
}

}  // namespace

int runVerify(const std::vector<std::string>& args) {
    std::string file;
    int status = 0;
    if (!parseFileArgument(args, "usage: vesh-pack verify FILE.veshamp\n", &file, &status)) return status;
    AmpPackage package;
    std::string message;
    const bool ok = readPackage(file, package, &message);
    std::cout << "file:         " << file << "\n";
    // After a failure the header may not have been filled in; either field being set is taken as a
    // sign that there is something to show.
    if (!package.header.kind.empty() || package.header.formatVersion != 0) printHeader(package.header);
    // The manifest is printed only for an accepted package.
    if (ok) printChannels(package.manifest);
    std::cout << "verdict:      " << (ok ? "OK" : "REFUSED: " + message) << "\n";
    return ok ? 0 : 1;
}

}  // namespace vesh_pack
