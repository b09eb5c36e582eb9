/*
 * Checks the path from incoming MIDI parameters to the plug-in's own parameters and the reports
 * sent back. JSON text is parsed into a table of curve slots, a slot's curve turns a position into
 * a parameter value, and the processor tests send parameter points through Rig and read the output
 * list. Reports that one block cannot deliver are expected from a later one. The last test
 * publishes tables on one thread while another pulls them.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/processor/midi_curves.h"
#include "sdk/vst3/host/parameter_changes.h"
#include "tests/plugin/processor/processor_test_support.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using OlvarenVesh::MidiCurveTable;
using OlvarenVesh::parseMidiCurves;
using OlvarenVesh::shapeMidiValue;
using vesh::test::FakeWorld;
using vesh::test::ProcessorHandle;

TEST(MidiCurves, JsonRulesAsATable) {
    struct Case {
        const char* json;
        int slot;  // slot looked at
        int target;
        double minimum, maximum;
        int curve;
    };
    // Slots count from 0 and proxies from 1, so the first row looks at slot 1 to prove that proxy
    // 2.5 is refused, not cut to 2. A fractional param or curve is cut: 302.9 gives 302, 2.7 gives
    // 2. Curve 7 falls back to 0, min -3 and max 4 become 0 and 1, and the later entry for the
    // same proxy wins.
    const std::vector<Case> cases = {
        {R"([{"proxy": 2.5, "param": 200}])", 1, -1, 0, 1, 0},
        {R"([{"proxy": 0, "param": 200}])", 0, -1, 0, 1, 0},
        {R"([{"proxy": 33, "param": 200}])", 31, -1, 0, 1, 0},
        {R"([{"proxy": 1, "param": 300}])", 0, -1, 0, 1, 0},
        {R"([{"proxy": 1, "param": 2060}])", 0, -1, 0, 1, 0},
        {R"([{"proxy": 1, "param": 302.9}])", 0, 302, 0, 1, 0},
        {R"([{"proxy": 1, "param": 200, "curve": 7, "min": -3, "max": 4}])", 0, 200, 0, 1, 0},
        {R"([{"proxy": 2, "param": 200, "curve": 2.7, "min": "x"}])", 1, 200, 0, 1, 2},
        {R"([{"proxy": 1, "param": 200}, {"proxy": 1, "param": 202, "max": 0.25}])", 0, 202, 0, 0.25, 0},
        {R"([5, {"proxy": 1, "param": 201}])", 0, 201, 0, 1, 0},
    };
    for (const Case& c : cases) {
        MidiCurveTable table{};
        ASSERT_TRUE(parseMidiCurves(c.json, table)) << c.json;
        const auto& slot = table[static_cast<std::size_t>(c.slot)];
        EXPECT_EQ(slot.target, c.target) << c.json;
        // A refused entry leaves target -1; the range and curve of such a slot are not checked.
        if (c.target < 0) continue;
        EXPECT_DOUBLE_EQ(slot.minimum, c.minimum) << c.json;
        EXPECT_DOUBLE_EQ(slot.maximum, c.maximum) << c.json;
        EXPECT_EQ(slot.curve, c.curve) << c.json;
    }

    MidiCurveTable table{};
    ASSERT_TRUE(parseMidiCurves(R"([{"proxy": 3, "param": 200}])", table));
    // Cut-off text, an object in place of the array and text after the array must fail and leave
    // slot 2, filled by proxy 3 above, as it was.
    EXPECT_FALSE(parseMidiCurves("[{", table));
    EXPECT_FALSE(parseMidiCurves(R"({"proxy": 1})", table));
    EXPECT_FALSE(parseMidiCurves("[] // comment", table));
    EXPECT_EQ(table[2].target, 200) << "malformed text keeps the table";
    // An empty array is valid, so it clears the table instead of keeping it.
    ASSERT_TRUE(parseMidiCurves("[]", table));
    for (const auto& slot : table) EXPECT_EQ(slot.target, -1);
}

TEST(MidiCurves, Shapes) {
    // Analytic values: at x = 0.5 the exponential curve (k = 6 * shape) is
    // (e^(k/2) - 1) / (e^k - 1) = 1 / (1 + e^(k/2)), the logarithmic one its
    // mirror; the S-curve with power p = 2 * shape + 1 is
    // x^p / (x^p + (1 - x)^p).
    struct Case {
        // 0 is linear, 1 exponential, 2 logarithmic and 3 the S-curve.
        int curve;
        double x, shape, expected;
    };
    // With shape 0, k is 0 and the exponential formula becomes 0 / 0, so that row pins the linear
    // fallback. The logarithmic row is the mirror of the first: 1 - 0.18242552 = 0.81757448.
    const Case cases[] = {
        {1, 0.5, 0.5, 0.18242552380635635},   // 1 / (1 + e^1.5)
        {1, 0.5, 1.0, 0.047425873177566781},  // 1 / (1 + e^3)
        {2, 0.5, 0.5, 0.81757447619364365},
        {1, 0.3, 0.0, 0.3},                   // no shape: linear
        {1, 0.0, 0.7, 0.0},
        {1, 1.0, 0.7, 1.0},
        {3, 0.25, 0.5, 0.1},                  // 0.0625 / (0.0625 + 0.5625)
        {3, 0.5, 0.5, 0.5},
        {3, 1.0, 0.5, 1.0},
        {0, 0.4, 1.0, 0.4},
        {1, 1.5, 0.5, 1.0},                   // x is clamped to 0..1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(shapeMidiValue(c.curve, c.x, c.shape), c.expected, 1e-12)
            << "curve " << c.curve << " x " << c.x << " shape " << c.shape;
    // The minimum may lie above the maximum, which turns the direction round: 0.8 + 0.25 * (0.2 -
    // 0.8) = 0.65.
    OlvarenVesh::MidiCurveSlot inverted{200, 0.8, 0.2, 0, 0.5};
    EXPECT_NEAR(inverted.map(0.25), 0.65, 1e-12);
}

struct Rig {
    FakeWorld world;
    ProcessorHandle p{world};
    Rig() {
        world.installChannels(1);
        EXPECT_EQ(p.initialize(), kResultOk);
        EXPECT_EQ(p.setup(48000.0, 64), kResultOk);
    }
    OlvarenVesh::OlvarenVeshProcessor* operator->() const { return p.processor.get(); }
    // One block with the given input points and an output list.
    void block(Host::ParameterChanges* in, IParameterChanges* out) {
        ProcessData data;
        // A block without samples carries parameter changes alone, so no audio buffers have to be
        // supplied.
        data.numSamples = 0;
        data.inputParameterChanges = in;
        data.outputParameterChanges = out;
        p->process(data);
    }
};

TEST(MidiProxies, PressesCountRisingEdges) {
    Rig rig;
    Host::ParameterChanges out;
    // One value per block: the held 1.0 in the third block is no new press, so the sequence holds
    // two rising edges and reports 2 / 64.
    for (double v : {0.0, 1.0, 1.0, 0.0, 1.0}) {
        Host::ParameterChanges in;
        in.add(2003, 0, v);
        rig.block(&in, &out);
    }
    ParamValue value = 0.0;
    ASSERT_TRUE(out.lastValue(2103, value));
    EXPECT_DOUBLE_EQ(value, 2.0 / 64.0);

    Host::ParameterChanges in, report;
    in.add(2030, 0, 0.0);
    in.add(2030, 10, 1.0);
    rig.block(&in, &report);
    ASSERT_TRUE(report.lastValue(2030 - 2002 + 2102, value));
    EXPECT_DOUBLE_EQ(value, 1.0 / 64.0);

    // One press is already counted, so 63 more make 64, which wraps to 0. These blocks have no
    // output list; the count must still advance and be reported by the later block that has a list
    // but no input.
    for (int press = 1; press < 64; ++press) {
        Host::ParameterChanges a, b;
        a.add(2030, 0, 0.0);
        b.add(2030, 0, 1.0);
        rig.block(&a, nullptr);
        rig.block(&b, nullptr);
    }
    Host::ParameterChanges last;
    rig.block(nullptr, &last);
    ASSERT_TRUE(last.lastValue(2130, value));
    EXPECT_DOUBLE_EQ(value, 0.0) << "the 64th press wraps";
}

TEST(MidiProxies, LearnAndCurveReportsAndRetries) {
    Rig rig;
    ASSERT_TRUE(rig->setMidiCurves(R"([{"proxy": 4, "param": 200, "min": 0.5, "max": 1}])"));
    Host::ParameterChanges in;
    in.add(2205, 0, 0.3);
    in.add(2063, 0, 1.0);
    // Built with no room for reports, so the first block must apply both inputs yet keep its
    // reports pending. The curve gives 0.5 + 1.0 * (1 - 0.5) = 1.0, which is +24 dB of trim.
    Host::ParameterChanges refusing(0, 0);
    rig.block(&in, &refusing);
    EXPECT_FLOAT_EQ(rig->paramValue(200), 1.0f) << "the curve moved Input Trim";
    EXPECT_NEAR(rig->inputGain(), 15.848932f, 1e-4f) << "the settings were recomputed";
    EXPECT_TRUE(rig->midiActivityPending());

    Host::ParameterChanges out;
    rig.block(nullptr, &out);
    ParamValue value = 0.0;
    ASSERT_TRUE(out.lastValue(2199, value)) << "retried";
    EXPECT_DOUBLE_EQ(value, (2.0 * 5 + 1 + 1) / 512.0);
    ASSERT_TRUE(out.lastValue(2163, value));
    EXPECT_DOUBLE_EQ(value, 1.0);
    EXPECT_FALSE(rig->midiActivityPending());
}

TEST(MidiProxies, PublishedTablesAreNeverMixed) {
    Rig rig;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Every slot of one table has the same target and range.
            const int target = i % 2 ? 201 : 202;
            // 0.25 and 0.75 survive the trip through decimal text exactly, which allows the reader
            // to compare them with ==.
            const double m = i % 2 ? 0.25 : 0.75;
            std::string json = "[";
            for (int k = 1; k <= 32; ++k)
                json += std::string(k > 1 ? "," : "") + R"({"proxy":)" + std::to_string(k) +
                        R"(,"param":)" + std::to_string(target) + R"(,"min":)" + std::to_string(m) + "}";
            rig->setMidiCurves(json + "]");
        }
    });
    int mixed = 0;
    int seen = 0;
    std::uint32_t changes = 0;
    int last = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (changes < 2000 && std::chrono::steady_clock::now() < until) {
        rig->pullMidiCurves();
        const auto& table = rig->audioCurveTable();
        // No published table has been pulled yet.
        if (table[0].target < 0) continue;
        ++seen;
        if (table[0].target != last) ++changes;
        last = table[0].target;
        // Slots must agree with slot 0, and the target must match its own minimum; the second
        // check catches a target from one table paired with a range from the other.
        for (const auto& slot : table)
            if (slot.target != table[0].target || slot.minimum != table[0].minimum ||
                (slot.target == 201) != (slot.minimum == 0.25))
                ++mixed;
    }
    // The writer uses rig and stop by reference and must be joined before they go out of scope;
    // destroying a joinable thread ends the program.
    stop = true;
    writer.join();
    // Finding no mixed table means little unless the reader saw the tables alternate.
    EXPECT_GT(changes, 10u) << seen;
    EXPECT_EQ(mixed, 0);
}

}  // namespace
