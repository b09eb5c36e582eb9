/*
 * Turns one package into catalogue channels, checking its manifest against the models it carries.
 * addPackageChannels loads every variant from memory into the probe, compares the knobs the engine
 * reports with the manifest and with the channel's first variant, and gathers finished channels in
 * a local list. The package and its channels move into the catalogue only after the last check has
 * passed, so an early return through skip leaves nothing behind but a log line.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "plugin/amp/catalogue/catalogue_scan.h"

namespace OlvarenVesh {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// "com.maker.lead" gives "lead"; an id without a dot is returned whole.
std::string lastLabel(const std::string& packageId) {
    const std::size_t dot = packageId.rfind('.');
    return dot == std::string::npos ? packageId : packageId.substr(dot + 1);
}

// Compares names and ranges exactly and in order. Written as !(x == y), a NaN bound counts as
// different.
bool sameKnobs(const std::vector<vesh::KnobInfo>& a, const std::vector<vesh::KnobInfo>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].name != b[k].name || !(a[k].trainLo == b[k].trainLo) || !(a[k].trainHi == b[k].trainHi))
            return false;
    return true;
}

// An extracted file's text; empty for an empty path or a file the package
// does not hold (the engine takes empty text as an absent model).
const std::string& packageFile(const veshamp::AmpPackage& package, const std::string& path) {
    // Static because a reference to it is returned and must outlive the call.
    static const std::string none;
    if (path.empty()) return none;
    const auto it = package.files.find(path);
    return it == package.files.end() ? none : it->second;
}

}  // namespace

bool matchesManifestKnobs(const vesh::ChannelInfo& info, const veshamp::AmpManifest& manifest,
                          const veshamp::ManifestChannel& channel, std::string* reason) {
    if (manifest.knobs.empty()) return true;
    const auto listed = manifest.knobsForChannel(channel);
    // The counts must agree before the loop, which indexes info.knobs by positions in listed.
    if (listed.size() != info.knobs.size()) {
        if (reason)
            *reason = "the manifest lists " + std::to_string(listed.size()) + " knobs, the model has " +
                      std::to_string(info.knobs.size());
        return false;
    }
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const veshamp::ManifestKnob& want = listed[k];
        const vesh::KnobInfo& have = info.knobs[k];
        // Ranges may differ by up to a millionth, which absorbs rounding between the two sources:
        // 0.5 against 0.5000005 matches, 0.5 against 0.50001 does not.
        const bool differs = want.id != have.name ||
                             std::fabs(static_cast<double>(want.trainLow) - have.trainLo) > 0.000001 ||
                             std::fabs(static_cast<double>(want.trainHigh) - have.trainHi) > 0.000001;
        if (differs) {
            if (reason)
                *reason = "knob " + std::to_string(k + 1) + " is " + quoted(want.id) + " in the manifest but " +
                          quoted(have.name) + " (or another train_range) in the model";
            return false;
        }
    }
    return true;
}

void addPackageChannels(AmpCatalogue& catalogue, veshamp::AmpPackage package, vesh::AmpEngine& probe) {
    // A reference into package, so package must stay unmoved until the last use of manifest.
    const veshamp::AmpManifest& manifest = package.manifest;
    const std::string file = logFileName(package.path);
    auto skip = [&](const std::string& reason) { catalogue.log += file + ": skipped: " + reason + "\n"; };

    // Names under which this package replaces loose model pairs; addModelPairs hides a pair whose
    // amp key is among them. The set drops duplicates.
    std::set<std::string> keys{lastLabel(manifest.packageId)};
    std::vector<AmpChannel> built;
    for (const veshamp::ManifestChannel& mc : manifest.channels) {
        // Counts the channels built so far as well, since they are not in the catalogue yet.
        if (catalogue.channels.size() + built.size() >= static_cast<std::size_t>(kMaxAmpChannels))
            return skip("more than " + std::to_string(kMaxAmpChannels) + " channels installed");
        AmpChannel channel;
        // The position this package will get when it is appended at the end; it holds because
        // nothing else is added to catalogue.packages in between.
        channel.packageIndex = static_cast<std::int32_t>(catalogue.packages.size());
        for (const veshamp::ManifestVariant& v : mc.variants) {
            std::string message;
            if (!probe.loadChannelFromMemory(0, packageFile(package, v.ecoModel), packageFile(package, v.hqModel),
                                             v.ecoModel, v.hqModel, &message))
                return skip(message);
            const vesh::EngineChannel* slot = probe.slotAt(0);
            if (!slot) return skip("engine returned no channel info");
            const vesh::ChannelInfo& info = slot->head;
            std::string reason;
            if (!matchesManifestKnobs(info, manifest, mc, &reason))
                return skip("channel " + quoted(mc.id) + ": " + reason);
            // The first variant supplies the channel's info. Later ones must have the same knobs
            // and can only narrow the qualities: if the first has eco and hq and the second only
            // hq, the channel ends with hq alone.
            if (channel.variants.empty()) {
                static_cast<vesh::ChannelInfo&>(channel) = info;
            } else {
                if (!sameKnobs(info.knobs, channel.knobs))
                    return skip("channel " + quoted(mc.id) + ": variants have different knobs");
                channel.hasEco = channel.hasEco && info.hasEco;
                channel.hasHq = channel.hasHq && info.hasHq;
            }
            if (!info.ampId.empty() && info.ampId != info.channelId) keys.insert(info.ampId);
            AmpVariant variant;
            // Copies as many entries as the manifest holds, so variant.options must be at least
            // that long.
            std::copy(v.options.begin(), v.options.end(), variant.options.begin());
            variant.modelChannelId = info.channelId;
            variant.ecoModelPath = v.ecoModel;
            variant.hqModelPath = v.hqModel;
            channel.variants.push_back(std::move(variant));
        }
        // From here the manifest's names replace those taken from the model, giving ids such as
        // "com.maker.lead/crunch". The model's own id lives on in modelChannelId, which the pair
        // scan checks.
        channel.channelId = manifest.packageId + "/" + mc.id;
        channel.displayName = manifest.displayName + " " + mc.displayName;
        channel.ampId = manifest.packageId;
        channel.ampDisplayName = manifest.displayName;
        channel.channelDisplayName = mc.displayName;
        channel.order = mc.order;
        channel.scopeMask = mc.scopeMask;
        channel.selectorMask = mc.selectorMask;
        // Only the first four switches get a count; with fewer, the remaining entries keep their
        // defaults.
        const std::size_t switches = std::min<std::size_t>(4, manifest.switches.size());
        for (std::size_t j = 0; j < switches; ++j)
            channel.optionCounts[j] = static_cast<std::int32_t>(manifest.switches[j].options.size());
        built.push_back(std::move(channel));
    }
    package.ampKeys.assign(keys.begin(), keys.end());
    catalogue.packages.push_back(std::move(package));
    for (AmpChannel& channel : built) catalogue.channels.push_back(std::move(channel));
}

}  // namespace OlvarenVesh
