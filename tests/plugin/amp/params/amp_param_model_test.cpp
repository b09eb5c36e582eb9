/*
 * Checks how a list of channel descriptions becomes slots, in input order, and groups that gather
 * the slots of one amp. AmpParamModel::build takes the descriptions, makeAmpSlot derives a slot's
 * amp key and labels, and the lookups lead from ids and keys to slot and group indices. The last
 * tests start one step earlier, from an AmpCatalogue, whose packages also give groups their ids,
 * versions and switches. Slot numbers in the expectations are positions in the input list, while
 * group numbers come from sorting, so the two must not be mixed up.
 */
#include "plugin/amp/params/amp_param_model.h"

#include "plugin/amp/catalogue/amp_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace OlvarenVesh;
using vesh::ChannelInfo;
using vesh::KnobInfo;

KnobInfo knob(const std::string& name, float def = 0.5f, bool shared = true) {
    KnobInfo k;
    k.name = name;
    k.defaultValue = def;
    k.shared = shared;
    return k;
}

// An empty display name falls back to the id, and the amp id equals the channel id. That equality
// marks an entry without an amp of its own, so the model has to split the id to find one.
ChannelInfo channel(const std::string& id, const std::string& display = "", std::vector<KnobInfo> knobs = {},
                    int order = 0) {
    ChannelInfo info;
    info.channelId = id;
    info.displayName = display.empty() ? id : display;
    // As the model file parser fills them when the file says nothing more.
    info.ampId = id;
    info.ampDisplayName = info.displayName;
    info.channelDisplayName = info.displayName;
    info.order = order;
    info.knobs = std::move(knobs);
    return info;
}

// With the amp id equal to the channel id, the key is the part before the last underscore:
// "my_amp_lead" gives "my_amp". An underscore at the very start or end leaves nothing on one side,
// so the whole id stays the key and both labels take the display name.
TEST(AmpParamModel, MakeAmpSlotKeysAndLabels) {
    struct Case {
        ChannelInfo info;
        const char* key;
        const char* ampLabel;
        const char* channelLabel;
    };
    // Here the amp id differs from the channel id, so the id is not split and the given amp and
    // channel names become the labels.
    ChannelInfo packaged = channel("com.x.amp/lead", "X Amp Lead");
    packaged.ampId = "com.x.amp";
    packaged.ampDisplayName = "X Amp";
    packaged.channelDisplayName = "Lead";
    // Without an amp name the label is made from the key, "Com.x.amp"; without a channel name the
    // slot shows its full display name.
    ChannelInfo unnamedAmp = packaged;
    unnamedAmp.ampDisplayName.clear();
    unnamedAmp.channelDisplayName.clear();
    // The key and amp label still come from the split, but a channel name that differs from the
    // display name wins over the derived "Crunch".
    ChannelInfo ownChannelName = channel("plexi_crunch", "Plexi Crunch");
    ownChannelName.channelDisplayName = "Drive Channel";
    ChannelInfo bare;
    // "Big Lead" shows that the amp label is taken from the display name when that ends in the
    // channel word; when the name is just the id, the id's parts are capitalised instead.
    const Case cases[] = {
        {channel("plexi_crunch", "Plexi Crunch"), "plexi", "Plexi", "Crunch"},
        {channel("my_amp_lead"), "my_amp", "My Amp", "Lead"},
        {channel("my_amp_lead", "Big Lead"), "my_amp", "Big", "Lead"},
        {channel("_lead", "Solo"), "_lead", "Solo", "Solo"},
        {channel("lead_"), "lead_", "lead_", "lead_"},
        {channel("lead", ""), "lead", "lead", "lead"},
        {packaged, "com.x.amp", "X Amp", "Lead"},
        {unnamedAmp, "com.x.amp", "Com.x.amp", "X Amp Lead"},
        {ownChannelName, "plexi", "Plexi", "Drive Channel"},
        {bare, "", "", ""},
    };
    for (const auto& c : cases) {
        const AmpSlot slot = makeAmpSlot(c.info);
        EXPECT_EQ(slot.ampKey, c.key) << c.info.channelId;
        EXPECT_EQ(slot.ampLabel, c.ampLabel) << c.info.channelId;
        EXPECT_EQ(slot.channelLabel, c.channelLabel) << c.info.channelId;
        EXPECT_EQ(slot.channelId, c.info.channelId);
        // A slot made on its own belongs to no group; build fills in the index once the groups
        // exist.
        EXPECT_EQ(slot.group, -1);
    }
}

// Knob names map to ids shared across the whole model, so that two channels can be matched knob by
// knob even when their knobs stand in another order.
TEST(AmpParamModel, KnobsOfSlots) {
    std::vector<KnobInfo> many;
    // One more than the 12 knobs a slot can hold.
    for (int k = 0; k < 13; ++k) many.push_back(knob("k" + std::to_string(k)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The defaults lie above the range, below it and at NaN, to show what build makes of each.
    const AmpParamModel model = AmpParamModel::build({
        channel("b_lead", "", {knob("Drive", 1.7f), knob("gain", -0.2f), knob("Tone", nan, false)}),
        channel("b_clean", "", {knob("tone"), knob("MIDS", 0.3f, false), knob("drive")}),
        channel("wide", "", many),
    });
    ASSERT_EQ(model.slots.size(), 3u);
    const AmpSlot& lead = model.slots[0];
    const AmpSlot& clean = model.slots[1];
    EXPECT_EQ(lead.knobCount, 3);
    // "Drive" and "gain" count as one name, and case does not matter: "drive" in the clean channel
    // gets the same id again.
    EXPECT_EQ(lead.knobNameIds[0], lead.knobNameIds[1]);
    EXPECT_EQ(clean.knobNameIds[2], lead.knobNameIds[0]);
    EXPECT_EQ(clean.knobNameIds[0], lead.knobNameIds[2]);
    EXPECT_NE(clean.knobNameIds[1], lead.knobNameIds[0]);
    // Entries past knobCount hold -1, the same value that means "no name".
    EXPECT_EQ(lead.knobNameIds[3], -1);
    // Kind 0 is gain and kind 2 middle; a tone knob has a name id but no kind, hence -1.
    EXPECT_EQ(lead.knobKinds[0], 0);
    EXPECT_EQ(lead.knobKinds[2], -1);
    EXPECT_EQ(clean.knobKinds[1], 2);
    // 1.7 is cut to 1 and -0.2 raised to 0, NaN becomes 0, and an unused entry holds 0.5.
    EXPECT_EQ(lead.knobDefaults[0], 1.0f);
    EXPECT_EQ(lead.knobDefaults[1], 0.0f);
    EXPECT_EQ(lead.knobDefaults[2], 0.0f);
    EXPECT_EQ(lead.knobDefaults[3], 0.5f);
    // Bit k stands for knob k: Tone is knob 2 of the lead channel, MIDS knob 1 of the clean one.
    EXPECT_EQ(lead.unsharedMask, 0b100u);
    EXPECT_EQ(clean.unsharedMask, 0b010u);
    EXPECT_EQ(clean.knobIndexOfNameId(lead.knobNameIds[0]), 2);
    // Asking for -1 must not match an entry that is unused and holds -1 itself.
    EXPECT_EQ(clean.knobIndexOfNameId(-1), -1);
    EXPECT_EQ(clean.knobIndexOfNameId(model.slots[2].knobNameIds[0]), -1);

    const AmpSlot& wide = model.slots[2];
    EXPECT_EQ(wide.knobCount, 12);
    // Names not met before get consecutive ids; the 13th knob is dropped.
    EXPECT_EQ(wide.knobNameIds[11], wide.knobNameIds[10] + 1);

    // By kind: gain 0.8, bass 0.3, middle 0.6; knobs without a kind keep
    // their defaults.
    const float byKind[8] = {0.8f, 0.3f, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    // The clean channel holds tone, MIDS and drive: tone has no kind and keeps 0.5, MIDS takes
    // byKind[2] and drive takes byKind[0].
    const auto values = clean.knobsFromKindValues(byKind);
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(values[1], 0.6f);
    EXPECT_EQ(values[2], 0.8f);
    EXPECT_EQ(values[3], 0.5f);
    EXPECT_EQ(values[11], 0.5f);
}

// Groups sort by label without regard to case, then by key. "Amp A" and "Amp a" therefore tie, and
// y comes before z although z was given first. A case-sensitive sort would put "B" ahead of "amp
// b".
TEST(AmpParamModel, GroupsAndTheirOrder) {
    ChannelInfo x = channel("x1", "amp b");
    x.ampId = "x";
    x.ampDisplayName = "amp b";
    ChannelInfo z = channel("z1", "Amp A");
    z.ampId = "z";
    z.ampDisplayName = "Amp A";
    ChannelInfo y = channel("y1", "Amp a");
    y.ampId = "y";
    y.ampDisplayName = "Amp a";
    const AmpParamModel model = AmpParamModel::build({
        x, z, y,
        channel("b_lead"), channel("b_clean"), channel("lead"),
    });
    ASSERT_EQ(model.groups.size(), 5u);
    std::vector<std::string> keys;
    for (const AmpGroup& g : model.groups) keys.push_back(g.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"y", "z", "x", "b", "lead"}));
    // b_lead and b_clean have the same order value, so they stay in input order and are not sorted
    // by id.
    EXPECT_EQ(model.groups[3].slots, (std::vector<std::int32_t>{3, 4}));
    // The links must agree in both directions: a slot's group lists that slot exactly once, and
    // groupOfSlot returns the same index.
    for (std::size_t s = 0; s < model.slots.size(); ++s) {
        const int g = model.slots[s].group;
        ASSERT_GE(g, 0);
        const auto& list = model.groups[static_cast<std::size_t>(g)].slots;
        EXPECT_EQ(std::count(list.begin(), list.end(), static_cast<std::int32_t>(s)), 1);
        EXPECT_EQ(model.groupOfSlot(static_cast<int>(s)), g);
    }
}

// The five leading channels have no underscore and form groups of their own, which moves the amp's
// slots to 5, 6 and 7, away from its group index.
TEST(AmpParamModel, SlotsOfAGroupSortByOrderThenIndex) {
    std::vector<ChannelInfo> infos;
    for (int i = 0; i < 5; ++i) infos.push_back(channel("other" + std::to_string(i)));
    infos.push_back(channel("amp_c", "", {}, 2));   // slot 5
    infos.push_back(channel("amp_b", "", {}, 1));   // slot 6
    infos.push_back(channel("amp_a", "", {}, 1));   // slot 7
    const AmpParamModel model = AmpParamModel::build(infos);
    const int g = model.groupIndexByKey("amp");
    ASSERT_GE(g, 0);
    // Slots 6 and 7 share order 1 and sort by index, though "amp_a" would precede "amp_b" by name;
    // slot 5 with order 2 comes last.
    EXPECT_EQ(model.groups[static_cast<std::size_t>(g)].slots, (std::vector<std::int32_t>{6, 7, 5}));
    EXPECT_EQ(model.firstSlotOfGroup(g), 6);
}

TEST(AmpParamModel, Lookups) {
    // A repeated id and an empty id still get slots of their own, so there are four slots.
    AmpParamModel model = AmpParamModel::build({channel("a_one"), channel("b_two"), channel("a_one"), channel("")});
    // Both fields are set by hand because the channel descriptions used here carry neither;
    // buildAmpParamModel fills them from a catalogue.
    model.slots[1].modelChannelIds = {"old_two", "old_two_bright"};
    model.groups[0].packageId = "com.x";
    struct Case {
        const char* what;
        int got, want;
    };
    // A repeated id finds its first slot, and ids are compared with case. findSlot also searches
    // the model channel ids. Slot 4 is one past the end. An empty package id finds nothing even
    // though groups without a package hold an empty one.
    const Case cases[] = {
        {"slot by id", model.slotIndexById("a_one"), 0},
        {"slot by id, case", model.slotIndexById("A_ONE"), -1},
        {"find by channel id", model.findSlot("b_two"), 1},
        {"find by model id", model.findSlot("old_two_bright"), 1},
        {"find empty", model.findSlot(""), 3},
        {"group by key", model.groupIndexByKey("b"), model.slots[1].group},
        {"group by missing key", model.groupIndexByKey("c"), -1},
        {"group by package", model.groupIndexByPackageId("com.x"), 0},
        {"group by empty package", model.groupIndexByPackageId(""), -1},
        {"group of slot -1", model.groupOfSlot(-1), -1},
        {"group of slot 4", model.groupOfSlot(4), -1},
        {"first slot of group -1", model.firstSlotOfGroup(-1), -1},
        {"first slot of group 9", model.firstSlotOfGroup(9), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    const AmpParamModel noEmpty = AmpParamModel::build({channel("a")});
    // An empty id matches a slot whose own id is empty, as slot 3 above, and otherwise gives -1.
    EXPECT_EQ(noEmpty.findSlot(""), -1);
    const AmpParamModel empty = AmpParamModel::build({});
    EXPECT_TRUE(empty.slots.empty());
    EXPECT_TRUE(empty.groups.empty());
    EXPECT_EQ(empty.findSlot("a"), -1);
    EXPECT_EQ(empty.firstSlotOfGroup(0), -1);
}

// A switch value is read on a fixed scale of four positions, whatever the number of options, and
// the position is then capped at the last option.
TEST(AmpParamModel, SwitchOptionsFromNormalizedValues) {
    AmpGroup group;
    AmpSwitch two;
    two.optionIds = {"off", "on"};
    two.defaultOption = 1;
    AmpSwitch four;
    four.optionIds = {"a", "b", "c", "d"};
    four.defaultOption = 3;
    group.switches = {two, four};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int j;
        double v;
        int option;
    };
    // 0.26 * 4 = 1.04 gives position 1. On the two-option switch 0.6 * 4 = 2.4 gives position 2,
    // capped at option 1, and 0.2 * 4 = 0.8 gives 0. NaN, negative values and a switch index
    // outside the list give option 0.
    const Case cases[] = {
        {0, 0.6, 1}, {0, 1.0, 1}, {0, -3.0, 0}, {0, 0.2, 0}, {0, nan, 0},
        {1, 0.0, 0}, {1, 1.0 / 3.0, 1}, {1, 2.0 / 3.0, 2}, {1, 1.0, 3}, {1, 0.26, 1},
        {2, 1.0, 0}, {-1, 1.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(group.optionForNormalized(c.j, c.v), c.option) << c.j << " at " << c.v;
    // Option p is written as p / 3, so the second option of a two-option switch is 1/3 and not 1.
    // A missing switch gives 0.
    EXPECT_EQ(group.defaultSwitchNormalized(0), 0.33333334f);
    EXPECT_EQ(group.defaultSwitchNormalized(1), 1.0f);
    EXPECT_EQ(group.defaultSwitchNormalized(2), 0.0f);
}

}  // namespace

namespace {

using namespace OlvarenVesh;

// Option ids are the switch id plus a number, so switch "s1" has the options "s10" and "s11".
veshamp::ManifestSwitch manifestSwitch(const std::string& id, int options, int def) {
    veshamp::ManifestSwitch sw;
    sw.id = id;
    sw.label = "Label " + id;
    for (int p = 0; p < options; ++p) sw.options.push_back({id + std::to_string(p), "Option " + std::to_string(p)});
    sw.defaultOption = def;
    return sw;
}

// Defaults alternate between option 0 and 1 by switch number, so a default copied from the wrong
// switch shows up.
veshamp::AmpPackage package(const std::string& id, const std::string& version, int switches) {
    veshamp::AmpPackage p;
    p.header.packageId = id;
    p.header.version = version;
    p.header.kind = "community";
    for (int j = 0; j < switches; ++j) p.manifest.switches.push_back(manifestSwitch("s" + std::to_string(j), 2, j % 2));
    return p;
}

// The middle variant has no model channel id, to show that such a variant adds no empty entry to
// the slot's list.
AmpChannel packageChannel(const std::string& ampId, const std::string& channel, int packageIndex) {
    AmpChannel c;
    c.channelId = ampId + "/" + channel;
    c.displayName = "Amp " + channel;
    c.ampId = ampId;
    c.ampDisplayName = "Amp";
    c.channelDisplayName = channel;
    c.packageIndex = packageIndex;
    c.selectorMask = 0b101;
    AmpVariant a;
    a.modelChannelId = channel + "_a";
    AmpVariant unnamed;
    AmpVariant b;
    b.modelChannelId = channel + "_b";
    c.variants = {a, unnamed, b};
    return c;
}

// A group can hold channels of several packages as well as channels of none. Its package id,
// version, kind and switches then come from one package, that of the first channel in the group
// that has one.
TEST(AmpParamModelBuild, PackageFieldsComeFromTheGroupsFirstPackageChannel) {
    AmpCatalogue catalogue;
    catalogue.packages = {package("com.one", "1.0", 5), package("com.two", "2.0", 1)};
    // Stands first in the group but has no package, so the group's fields must come from the next
    // channel.
    AmpChannel pair;
    pair.channelId = "shared_pair";
    pair.ampId = "shared";
    pair.variants.resize(1);
    pair.variants[0].modelChannelId = "shared_pair";
    // Both packages' channels name the amp "shared": one group.
    AmpChannel first = packageChannel("shared", "lead", 0);
    AmpChannel second = packageChannel("shared", "clean", 1);
    catalogue.channels = {pair, first, second};
    catalogue.numberVariants();

    const AmpParamModel model = buildAmpParamModel(catalogue);
    ASSERT_EQ(model.groups.size(), 1u);
    const AmpGroup& group = model.groups[0];
    EXPECT_EQ(group.packageId, "com.one");
    EXPECT_EQ(group.version, "1.0");
    EXPECT_EQ(group.kind, "community");
    // A group takes at most four switches; the fifth one, "s4", is dropped.
    ASSERT_EQ(group.switches.size(), 4u);   // of 5
    EXPECT_EQ(group.switches[3].id, "s3");
    EXPECT_EQ(group.switches[1].label, "Label s1");
    EXPECT_EQ(group.switches[1].optionIds, (std::vector<std::string>{"s10", "s11"}));
    EXPECT_EQ(group.switches[1].optionLabels, (std::vector<std::string>{"Option 0", "Option 1"}));
    EXPECT_EQ(group.switches[1].defaultOption, 1);

    // The pair's variant has the channel's own id, which findSlot already matches, and the slot's
    // list stays empty.
    EXPECT_TRUE(model.slots[0].modelChannelIds.empty());
    EXPECT_EQ(model.slots[0].switchSelectorMask, 0u);
    EXPECT_EQ(model.slots[1].modelChannelIds, (std::vector<std::string>{"lead_a", "lead_b"}));
    EXPECT_EQ(model.slots[1].switchSelectorMask, 0b101u);
    // Found through the second channel's last variant, not through a channel id.
    EXPECT_EQ(model.findSlot("clean_b"), 2);
}

// A group without a package is still a full group, but it cannot be reached by package id.
TEST(AmpParamModelBuild, PairOnlyGroupsHaveNoPackageFields) {
    AmpCatalogue catalogue;
    AmpChannel pair;
    pair.channelId = "plexi_crunch";
    pair.variants.resize(1);
    catalogue.channels = {pair};
    const AmpParamModel model = buildAmpParamModel(catalogue);
    ASSERT_EQ(model.groups.size(), 1u);
    EXPECT_TRUE(model.groups[0].packageId.empty());
    EXPECT_TRUE(model.groups[0].switches.empty());
    EXPECT_EQ(model.groupIndexByPackageId(""), -1);

    const AmpParamModel none = buildAmpParamModel(AmpCatalogue());
    EXPECT_TRUE(none.slots.empty() && none.groups.empty());
}

}  // namespace
