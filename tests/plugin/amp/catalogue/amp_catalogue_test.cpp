#include "plugin/amp/catalogue/amp_catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "plugin/amp/catalogue/amp_catalogue_access.h"

namespace {

using namespace OlvarenVesh;

AmpChannel channelWithVariants(const std::string& id, int count) {
    AmpChannel c;
    c.channelId = id;
    c.variants.resize(static_cast<std::size_t>(count));
    return c;
}

TEST(AmpCatalogue, FreshRecords) {
    const AmpVariant v;
    EXPECT_EQ(v.engineSlot, -1);
    EXPECT_EQ(v.options, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    const AmpChannel c;
    EXPECT_EQ(c.packageIndex, -1);
    EXPECT_TRUE(c.variants.empty());
    EXPECT_EQ(c.optionCounts, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(c.hasEco || c.hasHq);
    const AmpCatalogue catalogue;
    EXPECT_EQ(catalogue.variantCount, 0);
}

TEST(AmpCatalogue, NumbersVariantsThroughTheChannels) {
    AmpCatalogue catalogue;
    catalogue.channels = {channelWithVariants("a", 2), channelWithVariants("b", 1), channelWithVariants("c", 4)};
    catalogue.variantCount = 99;
    catalogue.numberVariants();
    std::vector<int> slots;
    for (const auto& c : catalogue.channels)
        for (const auto& v : c.variants) slots.push_back(v.engineSlot);
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(catalogue.variantCount, 7);
}

TEST(AmpCatalogue, AmpKeys) {
    struct Case {
        const char* channelId;
        const char* ampId;
        const char* key;
    };
    const Case cases[] = {
        {"plexi_crunch", "", "plexi"},
        {"my_amp_lead", "", "my_amp"},
        {"_lead", "", "_lead"},
        {"lead_", "", "lead_"},
        {"lead", "", "lead"},
        {"plexi_crunch", "plexi_crunch", "plexi"},   // an amp id equal to the channel id counts as none
        {"crunch", "com.x.plexi", "com.x.plexi"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        vesh::ChannelInfo info;
        info.channelId = c.channelId;
        info.ampId = c.ampId;
        EXPECT_EQ(ampKeyOf(info), c.key) << c.channelId << " / " << c.ampId;
    }
}

TEST(AmpCatalogue, LowerExtension) {
    struct Case {
        const char* path;
        const char* ext;
    };
    const Case cases[] = {
        {"a/Clean.VeshAmp", ".veshamp"}, {"x.eco.NAM", ".nam"}, {".veshamp", ""},  {"README", ""},
        {"dir.d/file", ""},              {"name.", "."},        {"\xc3\x89t\xc3\xa9.\xc3\x89X", ".\xc3\x89x"},
    };
    for (const auto& c : cases) EXPECT_EQ(lowerExtension(c.path), c.ext) << c.path;
}

// A package channel "amp/main" with a 3-option selector switch 0 and an
// amp-wide 2-option switch 1 that does not choose among its variants.
AmpCatalogue switchCatalogue() {
    AmpCatalogue catalogue;
    catalogue.channels.push_back(channelWithVariants("pair", 1));
    catalogue.channels[0].variants[0].modelChannelId = "pair";
    AmpChannel main;
    main.channelId = "amp/main";
    main.packageIndex = 0;
    main.selectorMask = 0b01;
    main.scopeMask = 0b11;
    main.optionCounts = {3, 2, 0, 0};
    for (int p = 0; p < 3; ++p) {
        AmpVariant v;
        v.options = {p, -1, -1, -1};
        v.modelChannelId = "main_" + std::to_string(p);
        main.variants.push_back(v);
    }
    catalogue.channels.push_back(main);
    catalogue.channels.push_back(channelWithVariants("amp/main", 1));
    catalogue.channels[2].packageIndex = 0;
    catalogue.numberVariants();
    return catalogue;
}

TEST(AmpCatalogue, VariantSlotForSwitches) {
    const AmpCatalogue catalogue = switchCatalogue();
    struct Case {
        int channel;
        std::array<int, 4> options;
        bool null;
        int slot;
    };
    const Case cases[] = {
        {0, {3, 3, 3, 3}, false, 0},   // one variant: whatever the options
        {0, {}, true, 0},
        {1, {0, 0, 0, 0}, false, 1},
        {1, {2, 1, 0, 0}, false, 3},
        {1, {7, 0, 0, 0}, false, 3},   // beyond the last option: the last
        {1, {-5, 1, 9, 9}, false, 1},  // negative: the first; other switches ignored
        {1, {}, true, 1},
        {3, {}, true, -1},
        {-1, {}, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(variantSlotForSwitches(catalogue, c.channel, c.null ? nullptr : c.options.data()), c.slot)
            << "channel " << c.channel << " option " << c.options[0];

    AmpCatalogue gaps = catalogue;
    gaps.channels[1].variants.erase(gaps.channels[1].variants.begin());   // option 0 has no variant
    EXPECT_EQ(variantSlotForSwitches(gaps, 1, nullptr), -1);
    gaps.channels[1].variants.clear();
    EXPECT_EQ(variantSlotForSwitches(gaps, 1, nullptr), -1);
}

TEST(AmpCatalogue, LookupsById) {
    const AmpCatalogue catalogue = switchCatalogue();
    EXPECT_EQ(ampChannelIndex(catalogue, "amp/main"), 1);   // the first of two
    EXPECT_EQ(ampChannelIndex(catalogue, "AMP/main"), -1);
    EXPECT_EQ(ampChannelIndex(catalogue, ""), -1);

    int channel = -7;
    std::array<int, 4> options{9, 9, 9, 9};
    EXPECT_TRUE(findVariantByModelId(catalogue, "main_2", channel, options));
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(options, (std::array<int, 4>{2, -1, -1, -1}));

    channel = -7;
    options = {9, 9, 9, 9};
    for (const char* id : {"pair", "", "main_3"}) {
        EXPECT_FALSE(findVariantByModelId(catalogue, id, channel, options)) << id;
        EXPECT_EQ(channel, -7);
        EXPECT_EQ(options, (std::array<int, 4>{9, 9, 9, 9}));
    }
}

TEST(AmpCatalogue, EmptyCatalogueLookups) {
    const AmpCatalogue catalogue;
    int channel = 0;
    std::array<int, 4> options{};
    EXPECT_EQ(variantSlotForSwitches(catalogue, 0, nullptr), -1);
    EXPECT_EQ(ampChannelIndex(catalogue, "x"), -1);
    EXPECT_FALSE(findVariantByModelId(catalogue, "x", channel, options));
}

}  // namespace
