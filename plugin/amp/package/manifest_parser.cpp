/*
 * Turns a JSON manifest into an AmpManifest and stops at the first broken rule with a message.
 * Text goes through the limited JSON parser first, then joins the path of a ready document through
 * one reader. The order of reading matters: channels come first because switches and knobs refer
 * to them by id, scope masks need both channels and switches, and variants come after that because
 * they name switches and options and are checked against the masks. Each step reports failure by
 * returning false, which ends the run and leaves the record partly filled.
 */
#include "plugin/amp/package/manifest_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "plugin/amp/package/manifest_text_rules.h"
#include "plugin/amp/package/manifest_variants.h"
#include "plugin/core/json_limits.h"

namespace OlvarenVesh::veshamp {

namespace {

using json = nlohmann::json;

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// A member read as text: missing, or of another type, reads as empty.
std::string textOf(const json& object, const char* key) {
    // Switch options and their ids arrive here without a type check by the caller; a non-object
    // yields empty text, which the caller's id rule then refuses.
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// The pointer leads into the document and is valid only as long as that is. Null means the key is
// absent; a member written as JSON null is still present, so callers refuse it by its type instead
// of falling back to a default.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Out-of-range doubles become infinities instead of an undefined conversion.
float toFloat(const json& number) {
    // A knob default of 1e300 becomes infinity here and then fails the 0..1 test in readKnob.
    const double d = number.get<double>();
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Unsigned values are handled first because reading a large one as int64_t would wrap to a
// negative number. With a 32-bit int, 3000000000 becomes 2147483647 and -3000000000 becomes
// -2147483648.
int toIntSaturated(const json& integer) {
    if (integer.is_number_unsigned()) {
        const auto u = integer.get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(u);
    }
    const auto i = integer.get<int64_t>();
    return static_cast<int>(std::clamp<int64_t>(i, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Latency is read as an integer (fractions cut toward zero, false 0, true 1);
// only 0 is accepted. The fraction case is tested on the double, so huge
// values never go through an integer conversion.
bool latencyIsZero(const json& v) {
    if (v.is_boolean()) return !v.get<bool>();
    // is_number_integer is also true for unsigned values, so this test has to come before it for
    // them to be read in their own type.
    if (v.is_number_unsigned()) return v.get<uint64_t>() == 0;
    if (v.is_number_integer()) return v.get<int64_t>() == 0;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Both 0.9 and -0.9 cut to zero and pass, while 1.0 and -1.0 do not.
        return d > -1.0 && d < 1.0;
    }
    return false;
}

// The limit counts bytes, so a label with multi-byte UTF-8 characters reaches it sooner.
bool textLength(const std::string& s, size_t limit) { return !s.empty() && s.size() <= limit; }

// Fills the caller's record in place through a reference. The read methods append to its vectors,
// so a run needs a freshly reset record, which parseManifest provides.
class ManifestReader {
public:
    ManifestReader(AmpManifest& m, std::string* message) : m_(m), message_(message) {}

    bool run(const json& doc) {
        if (!doc.is_object()) return fail("manifest: not a JSON object");
        // A missing schema, or one that is not a string, reads as empty and is reported as such in
        // the message.
        const std::string schema = textOf(doc, "schema");
        if (schema != "vesh.amp/1")
            return fail("manifest: schema must be " + inQuotes("vesh.amp/1") + " (got " + inQuotes(schema) + ")");
        // These texts are stored before they are checked, so a refused manifest still leaves them
        // in the record. Missing ones are empty, which the rules below refuse.
        m_.packageId = textOf(doc, "package_id");
        m_.version = textOf(doc, "version");
        m_.displayName = textOf(doc, "display_name");
        if (!isReverseDnsId(m_.packageId))
            return fail("manifest: package_id " + inQuotes(m_.packageId) + " is not a reverse-DNS id");
        if (!isDottedNumbers(m_.version))
            return fail("manifest: version " + inQuotes(m_.version) + " is not dotted numbers");
        // Testing the JSON value itself gives a missing name, a wrong type, an empty string and
        // more than 64 bytes the same message.
        const json* displayName = member(doc, "display_name");
        if (!displayName || !isShortText(*displayName, 64)) return fail("manifest: display_name missing");

        const json* rate = member(doc, "sample_rate");
        if (!rate || !rate->is_number()) return fail("manifest: sample_rate missing");
        m_.sampleRate = rate->get<double>();
        // The comparison accepts 48000 written as an integer or as a float; 48000.1 is refused.
        if (std::fabs(m_.sampleRate - 48000.0) > 0.000001)
            return fail("manifest: sample_rate must be 48000 (the engine's model rate)");

        if (const json* latency = member(doc, "latency_samples")) {
            if (!latencyIsZero(*latency))
                return fail("manifest: latency_samples must be 0 (identical across variants, none added)");
            m_.latencySamples = 0;
        }

        const json* channels = member(doc, "channels");
        if (!channels || !channels->is_array() || channels->empty())
            return fail("manifest: channels must be a non-empty array");
        if (channels->size() > static_cast<size_t>(kMaxManifestChannels))
            return fail("manifest: more than " + std::to_string(kMaxManifestChannels) + " channels");
        for (const auto& entry : *channels)
            if (!readChannel(entry)) return false;

        if (const json* switches = member(doc, "switches")) {
            if (!switches->is_array()) return fail("manifest: switches must be an array");
            // This bound keeps every switch index inside ManifestVariant::options, which
            // readVariants subscripts without another range check.
            if (switches->size() > static_cast<size_t>(kMaxAmpSwitches))
                return fail("manifest: at most " + std::to_string(kMaxAmpSwitches) +
                            " switches (Amp Switch 1-4)");
            for (const auto& entry : *switches)
                if (!readSwitch(entry)) return false;
        }
        // Has to follow both lists and precede readVariants, whose validation compares the
        // switches a variant names with these masks. Without switches the masks are simply zero.
        computeScopeMasks();

        if (const json* knobs = member(doc, "knobs")) {
            if (!knobs->is_array()) return fail("manifest: knobs must be an array");
            for (const auto& entry : *knobs)
                if (!readKnob(entry)) return false;
            if (!checkKnobsPerChannel()) return false;
        }

        // readChannel adds exactly one channel per array entry or ends the run, so index i means
        // the same channel in the document and in the record. The vector no longer grows here, so
        // the reference passed on stays valid.
        for (size_t i = 0; i < m_.channels.size(); ++i)
            if (!readVariants((*channels)[i], m_.channels[i])) return false;

        if (const json* loudness = member(doc, "loudness")) {
            if (!loudness->is_object()) return fail("manifest: loudness must be an object");
            const json* trims = member(*loudness, "variant_trim_db");
            // An absent table and an empty object both pass; an empty array does not.
            if (trims && !(trims->is_object() && trims->empty()))
                return fail("manifest: loudness.variant_trim_db must be empty (variant trims are not supported yet)");
        }

        if (const json* ui = member(doc, "ui")) {
            if (!ui->is_object()) return fail("manifest: ui must be an object");
            // The layout text is not checked here; a missing one, or one that is not a string,
            // leaves it empty.
            m_.uiLayout = textOf(*ui, "layout");
        }
        return true;
    }

private:
    // Returns false in every case so that a caller can report and leave in one statement. The
    // message pointer may be null.
    bool fail(std::string text) {
        if (message_) *message_ = std::move(text);
        return false;
    }

    bool isChannelId(const json& entry) const {
        // The type test must come first: get_ref throws on a value that is not a string, and
        // parseManifest catches only bad_alloc.
        return entry.is_string() && m_.channelIndex(entry.get_ref<const std::string&>()) >= 0;
    }

    // Takes only the id, name and order. The masks and variants keep their defaults until the
    // later steps, which need the switches.
    bool readChannel(const json& entry) {
        if (!entry.is_object()) return fail("manifest: a channel is not an object");
        ManifestChannel ch;
        ch.id = textOf(entry, "id");
        if (!isIdToken(ch.id)) return fail("manifest: channel id " + inQuotes(ch.id) + " must match [a-z0-9_]+");
        // The new channel is not in the list yet, so a match can only be an earlier one.
        if (m_.channelIndex(ch.id) >= 0) return fail("manifest: duplicate channel id " + inQuotes(ch.id));
        const json* name = member(entry, "display_name");
        if (!name || !isShortText(*name, 64))
            return fail("manifest: channel " + inQuotes(ch.id) + " display_name missing");
        ch.displayName = name->get<std::string>();
        if (const json* order = member(entry, "order")) {
            // A float such as 1.0 is refused, and an absent order stays 0. The value is only
            // stored: channels remain in document order.
            if (!order->is_number_integer()) return fail("manifest: channel order must be an integer");
            ch.order = toIntSaturated(*order);
        }
        m_.channels.push_back(std::move(ch));
        return true;
    }

    bool readSwitch(const json& entry) {
        if (!entry.is_object()) return fail("manifest: a switch is not an object");
        ManifestSwitch sw;
        sw.id = textOf(entry, "id");
        if (!isIdToken(sw.id)) return fail("manifest: switch id " + inQuotes(sw.id) + " must match [a-z0-9_]+");
        if (m_.switchIndex(sw.id) >= 0) return fail("manifest: duplicate switch id " + inQuotes(sw.id));
        const std::string prefix = "manifest: switch " + inQuotes(sw.id);
        const json* label = member(entry, "label");
        if (!label || !isShortText(*label, 32)) return fail(prefix + " label missing");
        sw.label = label->get<std::string>();

        // There is no default scope; a missing one reads as empty and is refused.
        const std::string scope = textOf(entry, "scope");
        if (scope != "amp" && scope != "channel")
            return fail(prefix + " scope must be " + inQuotes("amp") + " or " + inQuotes("channel"));
        sw.channelScope = scope == "channel";
        const json* channels = member(entry, "channels");
        if (sw.channelScope) {
            if (!channels || !channels->is_array() || channels->empty())
                return fail(prefix + " has scope " + inQuotes("channel") + " but no channels");
            for (const auto& c : *channels) {
                if (!isChannelId(c)) return fail(prefix + " lists an unknown channel");
                sw.channels.push_back(c.get<std::string>());
            }
        } else if (channels) {
            // Any channels member is refused for this scope, even an empty array, because the
            // switch already applies to every channel.
            return fail(prefix + " has scope " + inQuotes("amp") + " and a channel list");
        }

        const json* options = member(entry, "options");
        if (!options || !options->is_array() || options->size() < 2 ||
            options->size() > static_cast<size_t>(kMaxSwitchOptions))
            return fail(prefix + " needs 2.." + std::to_string(kMaxSwitchOptions) + " options");
        for (const auto& o : *options) {
            ManifestOption option{textOf(o, "id"), textOf(o, "label")};
            if (!isIdToken(option.id) || !textLength(option.label, 32))
                return fail(prefix + " has an option without a valid id / label");
            // Option ids must be unique within a switch, since the default and the variants refer
            // to options by id. Different switches may share option ids.
            for (const auto& earlier : sw.options)
                if (earlier.id == option.id)
                    return fail(prefix + " has a duplicate option " + inQuotes(option.id));
            sw.options.push_back(std::move(option));
        }

        // The default is mandatory: an absent one reads as empty text, which no option id can
        // equal after the isIdToken test above.
        const std::string def = textOf(entry, "default");
        auto it = std::find_if(sw.options.begin(), sw.options.end(),
                               [&](const ManifestOption& o) { return o.id == def; });
        if (it == sw.options.end())
            return fail(prefix + " default " + inQuotes(def) + " is not one of its options");
        sw.defaultOption = static_cast<int>(it - sw.options.begin());
        m_.switches.push_back(std::move(sw));
        return true;
    }

    // Bit j stands for switch j in manifest order. If switch 0 has scope amp and switch 1 lists
    // only "lead", channel "lead" gets mask 3 and the other channels get 1.
    void computeScopeMasks() {
        for (auto& ch : m_.channels) {
            ch.scopeMask = 0;
            for (size_t j = 0; j < m_.switches.size(); ++j) {
                const auto& sw = m_.switches[j];
                if (!sw.channelScope ||
                    std::find(sw.channels.begin(), sw.channels.end(), ch.id) != sw.channels.end())
                    ch.scopeMask |= 1u << j;
            }
        }
    }

    // A repeated knob id is not refused here, because knobs on different channels may share one;
    // checkKnobsPerChannel decides once all knobs are known.
    bool readKnob(const json& entry) {
        if (!entry.is_object()) return fail("manifest: a knob is not an object");
        ManifestKnob knob;
        knob.id = textOf(entry, "id");
        if (!isIdToken(knob.id)) return fail("manifest: knob id " + inQuotes(knob.id) + " must match [a-z0-9_]+");
        const std::string prefix = "manifest: knob " + inQuotes(knob.id);
        knob.label = textOf(entry, "label");
        if (!textLength(knob.label, 32)) return fail(prefix + " label missing");

        const json* def = member(entry, "default");
        if (!def || !def->is_number()) return fail(prefix + " default missing");
        knob.defaultValue = toFloat(*def);
        // The negated form also refuses NaN, for which both comparisons are false.
        if (!(knob.defaultValue >= 0.0f && knob.defaultValue <= 1.0f)) return fail(prefix + " default outside 0..1");

        if (const json* range = member(entry, "train_range")) {
            if (!range->is_array() || range->size() != 2 || !(*range)[0].is_number() || !(*range)[1].is_number())
                return fail(prefix + " train_range must be [lo, hi]");
            knob.trainLow = toFloat((*range)[0]);
            knob.trainHigh = toFloat((*range)[1]);
            // The negated middle test catches NaN at either end. It compares floats, so 0.5 and
            // 0.50000000001 round to the same value and count as an empty range.
            if (knob.trainLow < 0.0f || !(knob.trainHigh > knob.trainLow) || knob.trainHigh > 1.0f)
                return fail(prefix + " train_range must satisfy 0 <= lo < hi <= 1");
        }

        if (const json* shared = member(entry, "shared")) {
            if (!shared->is_boolean()) return fail(prefix + " shared must be a boolean");
            knob.shared = shared->get<bool>();
        }

        if (const json* display = member(entry, "display")) {
            // A display that is not an object leaves both pointers null and so gets the same
            // message as a missing bound.
            const json* lo = display->is_object() ? member(*display, "min") : nullptr;
            const json* hi = display->is_object() ? member(*display, "max") : nullptr;
            if (!lo || !hi || !lo->is_number() || !hi->is_number())
                return fail(prefix + " display needs numeric min / max");
            knob.displayMin = toFloat(*lo);
            knob.displayMax = toFloat(*hi);
        }

        if (const json* channels = member(entry, "channels")) {
            // An empty array is refused because an empty list in the record means every channel,
            // which is what leaving the member out gives.
            if (!channels->is_array() || channels->empty())
                return fail(prefix + " channels must be a non-empty array");
            for (const auto& c : *channels) {
                if (!isChannelId(c)) return fail(prefix + " lists an unknown channel");
                knob.channels.push_back(c.get<std::string>());
            }
        }
        m_.knobs.push_back(std::move(knob));
        return true;
    }

    // Ids need to differ only among knobs that reach the same channel. Two knobs "gain", one
    // listing "clean" and one listing "lead", pass; a "gain" without a channel list clashes with
    // either of them.
    bool checkKnobsPerChannel() {
        for (const auto& ch : m_.channels) {
            const auto knobs = m_.knobsForChannel(ch);
            for (size_t a = 0; a < knobs.size(); ++a)
                for (size_t b = a + 1; b < knobs.size(); ++b)
                    if (knobs[a].get().id == knobs[b].get().id)
                        return fail("manifest: channel " + inQuotes(ch.id) + " has two knobs " +
                                    inQuotes(knobs[a].get().id));
        }
        return true;
    }

    // Collects all variants of the channel before validateChannelVariants runs, since its rules
    // compare them with each other and it derives selectorMask from the full set. The entry is
    // known to be an object from readChannel.
    bool readVariants(const json& entry, ManifestChannel& ch) {
        const std::string prefix = "manifest: channel " + inQuotes(ch.id);
        const json* variants = member(entry, "variants");
        if (!variants || !variants->is_array() || variants->empty())
            return fail(prefix + " needs at least one variant");
        for (const auto& v : *variants) {
            if (!v.is_object()) return fail(prefix + " has a variant that is not an object");
            ManifestVariant variant;
            if (const json* switches = member(v, "switches")) {
                if (!switches->is_object()) return fail(prefix + " variant switches must be an object");
                // Members come in ascending key order, which decides the
                // message when several are wrong.
                for (auto it = switches->begin(); it != switches->end(); ++it) {
                    const int j = m_.switchIndex(it.key());
                    if (j < 0) return fail(prefix + " variant names an unknown switch " + inQuotes(it.key()));
                    const auto& options = m_.switches[static_cast<size_t>(j)].options;
                    // Stays -1 both for a value that is not a string and for an unknown option id,
                    // so one test below covers both.
                    int chosen = -1;
                    if (it->is_string()) {
                        const auto& id = it->get_ref<const std::string&>();
                        // Option ids are unique within the switch, so going on after a match
                        // cannot change the result.
                        for (size_t k = 0; k < options.size(); ++k)
                            if (options[k].id == id) chosen = static_cast<int>(k);
                    }
                    if (chosen < 0)
                        return fail(prefix + " variant has an unknown option for switch " + inQuotes(it.key()));
                    // Switches the variant does not name keep -1. Naming only switch 0 with its
                    // second option gives {1, -1, -1, -1}.
                    variant.options[static_cast<size_t>(j)] = chosen;
                }
            }
            const json* models = member(v, "models");
            if (!models || !models->is_object()) return fail(prefix + " variant without models");
            // A model of another type reads as empty and counts as absent; one of the two is
            // enough.
            variant.ecoModel = textOf(*models, "eco");
            variant.hqModel = textOf(*models, "hq");
            if (variant.ecoModel.empty() && variant.hqModel.empty())
                return fail(prefix + " variant has neither an eco nor an hq model");
            // An empty path is skipped because it marks the model the variant does not have.
            for (const std::string* path : {&variant.ecoModel, &variant.hqModel})
                if (!path->empty() && !isModelPath(*path))
                    return fail("manifest: model path " + inQuotes(*path) + " must be models/....nam inside the package");
            ch.variants.push_back(std::move(variant));
        }
        return validateChannelVariants(m_, ch, message_);
    }

    AmpManifest& m_;
    std::string* message_;
};

}  // namespace

bool parseManifest(const nlohmann::json& document, AmpManifest& manifest, std::string* message) {
    // The reader appends, so a reused record would otherwise keep its old channels, switches and
    // knobs.
    manifest = AmpManifest{};
    try {
        return ManifestReader(manifest, message).run(document);
    } catch (const std::bad_alloc&) {
        if (message) *message = "manifest: out of memory";
        return false;
    }
}

bool parseManifestText(std::string_view text, AmpManifest& manifest, std::string* message) {
    // The reset is needed here too: a text that the JSON parser refuses returns before
    // parseManifest is reached and would leave the caller's old contents in place.
    manifest = AmpManifest{};
    json document;
    try {
        JsonRefusal refusal = JsonRefusal::none;
        std::string why;
        document = parseJsonLimited(text, &refusal, &why);
        // Excess nesting is reported as a manifest rule, the other refusals as JSON parse errors.
        if (refusal != JsonRefusal::none) {
            if (message)
                *message = refusal == JsonRefusal::tooDeep ? "manifest: " + why : "manifest: JSON parse error: " + why;
            return false;
        }
    } catch (const std::bad_alloc&) {
        if (message) *message = "manifest: out of memory";
        return false;
    }
    return parseManifest(document, manifest, message);
}

}  // namespace OlvarenVesh::veshamp
