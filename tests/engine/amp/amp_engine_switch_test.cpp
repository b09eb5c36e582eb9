#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/amp/amp_engine_test_models.h"

namespace {

using nlohmann::json;
using vesh::test::ampModel;
using vesh::test::impl;
using vesh::test::loadDocs;
using vesh::test::render;

constexpr int kBlock = 512;
constexpr int kSwitch = 1200;
// Where the request is made: a host block boundary, so the switch starts
// with the sub-block that begins there.
constexpr int kAt = 1024;

struct Models {
    json cleanEco = ampModel("clean", "eco", 11);
    json cleanHq = ampModel("clean", "hq", 12);
    json leadEco = ampModel("lead", "eco", 13);
    json leadHq = ampModel("lead", "hq", 14);
};

// Slot 0 "clean" (eco, hq), slot 1 "lead" (eco, hq), at 48000 Hz.
std::unique_ptr<vesh::AmpEngine> twoSlots(const Models& m) {
    auto engine = vesh::createAmpEngine();
    loadDocs(*engine, 0, m.cleanEco, m.cleanHq);
    loadDocs(*engine, 1, m.leadEco, m.leadHq);
    return engine;
}

// What one model plays when it starts fresh on in[from..].
std::vector<float> alone(const json& doc, const std::vector<float>& in, size_t from) {
    auto engine = vesh::createAmpEngine();
    const bool hq = doc["metadata"]["vesh"]["size"] == "hq";
    loadDocs(*engine, 0, hq ? json() : doc, hq ? doc : json());
    const std::vector<float> tail(in.begin() + static_cast<long>(from), in.end());
    std::vector<float> out(from, 0.0f);
    const std::vector<float> played = render(*engine, tail, kBlock);
    out.insert(out.end(), played.begin(), played.end());
    return out;
}

float weight(int j) { return static_cast<float>(0.5 - 0.5 * std::cos(M_PI * (j + 1) / kSwitch)); }

// Renders in host blocks, calling `at` before the block that starts at each
// of its sample positions.
std::vector<float> renderWith(vesh::AmpEngine& engine, const std::vector<float>& in,
                              const std::vector<std::pair<int, std::function<void()>>>& at) {
    std::vector<float> out(in.size());
    std::vector<int> cuts;
    for (const auto& a : at) cuts.push_back(a.first);
    for (size_t pos = 0; pos < in.size();) {
        for (const auto& a : at)
            if (static_cast<size_t>(a.first) == pos) a.second();
        size_t end = std::min(in.size(), pos + kBlock);
        for (int c : cuts)
            if (static_cast<size_t>(c) > pos && static_cast<size_t>(c) < end) end = static_cast<size_t>(c);
        engine.process(in.data() + pos, out.data() + pos, static_cast<int>(end - pos));
        pos = end;
    }
    return out;
}

// out follows from + w * (to - from) over [start, start + 1200) and `to`
// alone for `after` samples beyond.
void expectCrossfade(const std::vector<float>& out, const std::vector<float>& from, const std::vector<float>& to,
                     int start, int after) {
    for (int j = 0; j < kSwitch + after; ++j) {
        const size_t i = static_cast<size_t>(start + j);
        const float w = j < kSwitch ? weight(j) : 1.0f;
        ASSERT_NEAR(out[i], from[i] + w * (to[i] - from[i]), 2e-5f) << "crossfade sample " << j;
    }
}

TEST(AmpEngineSwitch, SlotAndQualitySwitchesCrossfadeOver1200SamplesWithoutAClick) {
    const Models m;
    struct Case {
        const char* what;
        std::function<void(vesh::AmpEngine&)> request;
        const json* from;
        const json* to;
    } cases[] = {
        {"slot", [](vesh::AmpEngine& e) { e.selectSlot(1); }, &m.cleanEco, &m.leadEco},
        {"quality", [](vesh::AmpEngine& e) { e.setQuality(1); }, &m.cleanEco, &m.cleanHq},
        {"slot and quality", [](vesh::AmpEngine& e) { e.selectSlot(1), e.setQuality(1); }, &m.cleanEco, &m.leadHq},
    };
    const std::vector<float> in = vesh::test::guitarish(kAt + 3 * kBlock + 1200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = twoSlots(m);
        const std::vector<float> out = renderWith(*engine, in, {{kAt, [&] { c.request(*engine); }}});
        const std::vector<float> a = alone(*c.from, in, 0);
        const std::vector<float> b = alone(*c.to, in, kAt);
        EXPECT_EQ(impl(*engine).current().slot, c.to == &m.cleanHq ? 0 : 1);
        EXPECT_FALSE(impl(*engine).switching());

        for (int i = 0; i < kAt; ++i) ASSERT_NEAR(out[static_cast<size_t>(i)], a[static_cast<size_t>(i)], 2e-5f);
        expectCrossfade(out, a, b, kAt, static_cast<int>(in.size()) - kAt - kSwitch);

        // A hard cut would jump by |a - b| at the switch; the fade's steps stay
        // within what either model does on its own.
        const size_t from = kAt - 1, to = kAt + kSwitch + 1;
        const float own = std::max(vesh::test::largestStep(a, from, to), vesh::test::largestStep(b, from, to));
        ASSERT_GT(std::fabs(a[kAt] - b[kAt]), own) << "the fixture's models must differ enough to click";
        EXPECT_LE(vesh::test::largestStep(out, from, to), own);
    }
}

TEST(AmpEngineSwitch, ARequestDuringACrossfadeWaitsForItToEnd) {
    const Models m;
    const std::vector<float> in = vesh::test::guitarish(kAt + 2 * kSwitch + 800);
    auto engine = twoSlots(m);
    const std::vector<float> out = renderWith(*engine, in,
                                              {{kAt, [&] { engine->selectSlot(1); }},
                                               {kAt + 600, [&] { engine->selectSlot(0); }}});
    const std::vector<float> a = alone(m.cleanEco, in, 0);
    const std::vector<float> b = alone(m.leadEco, in, kAt);
    const std::vector<float> back = alone(m.cleanEco, in, kAt + kSwitch);
    expectCrossfade(out, a, b, kAt, 0);
    expectCrossfade(out, b, back, kAt + kSwitch, 800);
}

TEST(AmpEngineSwitch, SnapToSelectionPlaysTheRequestedModelAloneAndFresh) {
    const Models m;
    const std::vector<float> in = vesh::test::guitarish(kAt + 2000);
    auto engine = twoSlots(m);
    const int snapAt = kAt + 320;
    const std::vector<float> out = renderWith(
        *engine, in, {{kAt, [&] { engine->selectSlot(1); }}, {snapAt, [&] { engine->snapToSelection(); }}});
    const std::vector<float> b = alone(m.leadEco, in, snapAt);
    for (size_t i = snapAt; i < in.size(); ++i) ASSERT_NEAR(out[i], b[i], 2e-5f) << "sample " << i;
}

TEST(AmpEngineSwitch, RequestsThatResolveToNothingNewKeepTheCurrentModel) {
    const Models m;
    struct Case {
        const char* what;
        std::function<void(vesh::AmpEngine&)> request;
    } cases[] = {
        {"slot past the end", [](vesh::AmpEngine& e) { e.selectSlot(5); }},
        {"negative slot", [](vesh::AmpEngine& e) { e.selectSlot(-1); }},
        {"hq of an eco-only slot", [](vesh::AmpEngine& e) { e.setQuality(1); }},
        {"quality out of range", [](vesh::AmpEngine& e) { e.setQuality(7); }},
        {"a slot whose load failed", [](vesh::AmpEngine& e) { e.selectSlot(1); }},
    };
    const std::vector<float> in = vesh::test::guitarish(kAt + 2000);
    const std::vector<float> a = alone(m.cleanEco, in, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = vesh::createAmpEngine();
        loadDocs(*engine, 0, m.cleanEco, json());
        // Slot 1 holds a stand-in for a channel that could not be loaded.
        loadDocs(*engine, 1, m.leadEco, json());
        engine->markSlotFailed(1);
        EXPECT_TRUE(engine->slotAt(1)->failed);
        const std::vector<float> out = renderWith(*engine, in, {{kAt, [&] { c.request(*engine); }}});
        EXPECT_FALSE(impl(*engine).switching());
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], a[i], 2e-5f) << "sample " << i;
    }

    // Nothing playable at the start: the input passes until a slot exists.
    auto engine = vesh::createAmpEngine();
    engine->selectSlot(3);
    loadDocs(*engine, 0, m.cleanEco, json());
    EXPECT_EQ(render(*engine, in, kBlock), in);

    // A failed slot selected first plays nothing either; loading a channel
    // into it again clears the mark.
    engine->markSlotFailed(0);
    engine->selectSlot(0);
    engine->reset();
    EXPECT_EQ(render(*engine, in, kBlock), in);
    loadDocs(*engine, 0, m.cleanEco, json());
    EXPECT_FALSE(engine->slotAt(0)->failed);
    engine->reset();
    const std::vector<float> played = render(*engine, in, kBlock);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(played[i], a[i], 2e-5f) << "sample " << i;
}

TEST(AmpEngineSwitch, ANewSlotEntersAtItsTargetKnobsWithoutARamp) {
    const Models m;
    const std::vector<float> in = vesh::test::guitarish(kAt + 2000);
    auto engine = twoSlots(m);
    const std::vector<float> out = renderWith(*engine, in, {{kAt, [&] {
                                                                 engine->setKnob(0, 0.9f);
                                                                 engine->selectSlot(1);
                                                             }}});
    const vesh::EngineChannel* lead = engine->slotAt(1);
    EXPECT_EQ(lead->knobs.remaining, 0);
    EXPECT_FLOAT_EQ(lead->knobs.current[0], 0.9f);
    // The slot left behind keeps its ramp frozen where it stopped.
    EXPECT_GT(engine->slotAt(0)->knobs.remaining, 0);

    // A network's memory is far shorter than the crossfade, so once it ends
    // the new slot sounds as if it had always played at 0.9.
    auto reference = vesh::createAmpEngine();
    reference->setKnob(0, 0.9f);
    loadDocs(*reference, 0, m.leadEco, json());
    const std::vector<float> played = render(*reference, std::vector<float>(in.begin() + kAt, in.end()), kBlock);
    for (size_t j = kSwitch; j < played.size(); ++j) ASSERT_NEAR(out[kAt + j], played[j], 2e-5f) << "sample " << j;
}

}  // namespace
