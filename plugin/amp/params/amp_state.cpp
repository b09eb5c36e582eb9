/*
 * Saves switch positions as option ids per package and restores them. The active group's positions
 * live in the switch parameters, those of the other groups in AmpMemory, so both directions ask
 * which group the active slot belongs to. Reading first resets the memory, then applies the stored
 * choices, and last copies the parameters into the active group's memory. Entries without a
 * matching package pass through the carried text, from a restore to the next save.
 */
#include "plugin/amp/params/amp_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/core/json_limits.h"

namespace OlvarenVesh {

namespace {

using nlohmann::json;

std::string compact(const json& value) {
    // Every text comes from a parsed document or a checked manifest; the
    // replacement handler only keeps a stray byte from throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

int groupOfActive(const AmpParamModel& model, int activeSlot) { return model.groupOfSlot(activeSlot); }

}  // namespace

std::string writeAmpStateJson(const AmpParamModel& model, const AmpMemory& memory, int activeSlot,
                              const float* switchValues, std::string_view carried) {
    const int active = groupOfActive(model, activeSlot);
    json packages = json::array();
    for (std::size_t g = 0; g < model.groups.size(); ++g) {
        const AmpGroup& group = model.groups[g];
        // Entries are matched by package id on reading, so a group without one could not be found
        // again.
        if (group.packageId.empty()) continue;
        json switches = json::object();
        const int count = std::min(static_cast<int>(group.switches.size()), kAmpGroupSwitches);
        for (int j = 0; j < count; ++j) {
            const AmpSwitch& sw = group.switches[static_cast<std::size_t>(j)];
            const float value = static_cast<int>(g) == active ? switchValues[j]
                                                              : groupSwitch(memory, static_cast<int>(g), j);
            const int option = group.optionForNormalized(j, value);
            // An option index past the list leaves the switch out of the object; the reader skips
            // switches it does not find.
            if (option < static_cast<int>(sw.optionIds.size()))
                switches[sw.id] = sw.optionIds[static_cast<std::size_t>(option)];
        }
        packages.push_back({{"package_id", group.packageId}, {"switches", std::move(switches)},
                            {"version", group.version}});
    }
    if (!carried.empty()) {
        json kept = parseJsonLimited(carried);
        if (kept.is_array())
            for (json& entry : kept) packages.push_back(std::move(entry));
    }
    return compact(json{{"packages", std::move(packages)}});
}

void readAmpStateJson(const AmpParamModel& model, int version, std::string_view text, int activeSlot,
                      const int* legacyOptions, float* values, AmpMemory& memory, std::string* carried) {
    // Comes first because an entry, switch or option skipped below relies on the default already
    // being in the memory.
    AmpParamModel::defaultSwitchPositions(memory, model);
    if (carried) carried->clear();
    const int active = groupOfActive(model, activeSlot);

    if (version >= 5) {
        const json doc = parseJsonLimited(text);
        const json* list = nullptr;
        if (doc.is_object()) {
            const auto it = doc.find("packages");
            if (it != doc.end() && it->is_array()) list = &*it;
        }
        json kept = json::array();
        if (list) {
            for (const json& entry : *list) {
                if (!entry.is_object()) continue;
                const auto id = entry.find("package_id");
                // An entry without a usable id is dropped: it is neither applied nor carried.
                if (id == entry.end() || !id->is_string()) continue;
                const int g = model.groupIndexByPackageId(id->get_ref<const std::string&>());
                if (g < 0) {
                    // Kept whole, with its version and any further fields, so the next save does
                    // not lose the choices of an absent package.
                    kept.push_back(entry);
                    continue;
                }
                const auto switches = entry.find("switches");
                if (switches == entry.end() || !switches->is_object()) continue;
                const AmpGroup& group = model.groups[static_cast<std::size_t>(g)];
                const int count = std::min(static_cast<int>(group.switches.size()), kAmpGroupSwitches);
                for (int j = 0; j < count; ++j) {
                    const AmpSwitch& sw = group.switches[static_cast<std::size_t>(j)];
                    // Switch and option are looked up by id, so a package that reorders its
                    // options keeps the choice. With option ids a, b, c, a stored "c" gives p = 2
                    // and the value 0.6667.
                    const auto chosen = switches->find(sw.id);
                    if (chosen == switches->end() || !chosen->is_string()) continue;
                    const auto at = std::find(sw.optionIds.begin(), sw.optionIds.end(),
                                              chosen->get_ref<const std::string&>());
                    if (at == sw.optionIds.end()) continue;
                    const int p = static_cast<int>(at - sw.optionIds.begin());
                    if (g == active) {
                        // A value that already selects the option stays as the
                        // host left it.
                        if (group.optionForNormalized(j, values[j]) != p) values[j] = switchPositionToNormalized(p);
                    } else {
                        setGroupSwitch(memory, g, j, switchPositionToNormalized(p));
                    }
                }
            }
        }
        if (carried && !kept.empty()) *carried = compact(kept);
    } else {
        for (int j = 0; j < kAmpGroupSwitches; ++j) {
            // A negative index means no stored choice. Larger ones are capped, so 5 becomes
            // position 3 and the value 1.0.
            if (legacyOptions && legacyOptions[j] >= 0)
                values[j] = switchPositionToNormalized(std::min(legacyOptions[j], 3));
            else
                values[j] = active >= 0 ? model.groups[static_cast<std::size_t>(active)].defaultSwitchNormalized(j)
                                        : 0.0f;
        }
    }

    // The reset left defaults in the active group's memory and the code above changed only its
    // parameters, so without this copy the two would disagree.
    if (active >= 0 && active < kAmpMemoryGroups)
        for (int j = 0; j < kAmpGroupSwitches; ++j) setGroupSwitch(memory, active, j, values[j]);
}

std::string missingPackageLabel(std::string_view storedChannelId, std::string_view carried) {
    const std::size_t slash = storedChannelId.find('/');
    // "pkg/clean" yields "pkg"; an id with no slash, or one starting with it, names no package.
    if (slash == std::string_view::npos || slash == 0) return {};
    const std::string packageId(storedChannelId.substr(0, slash));
    std::string version;
    if (!carried.empty()) {
        const json doc = parseJsonLimited(carried);
        if (doc.is_array()) {
            for (const json& entry : doc) {
                if (!entry.is_object()) continue;
                const auto id = entry.find("package_id");
                // A package_id that is not text ends the search; a version found by then still
                // counts.
                if (id != entry.end() && !id->is_string()) break;
                if (id == entry.end() || id->get_ref<const std::string&>() != packageId) continue;
                const auto v = entry.find("version");
                if (v != entry.end() && !v->is_string()) break;
                // The search runs on after a match, so the last entry with this id decides, and
                // one without a version clears an earlier result.
                version = v == entry.end() ? std::string() : v->get_ref<const std::string&>();
            }
        }
    }
    return version.empty() ? packageId : packageId + " " + version;
}

}  // namespace OlvarenVesh
