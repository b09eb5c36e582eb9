#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/model/fused_net.h"
#include "engine/model/parametric_wavenet.h"
#include "engine/model/prewarm_state.h"
#include "sdk/nam/wavenet.h"
#include "sdk/nam/wavenet_config.h"
#include "tests/support/seeded_values.h"
#include "tests/support/signal_measures.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace {

using nlohmann::json;
using vesh::ampmodel::Topology;
using vesh::test::sameBits;

// Config and weights travel together so that a test can build several nets from one model, equal
// until they are driven differently.
struct Model {
    json config;
    std::vector<float> weights;
};

// makeWeights has to run before makeConfig, because it receives the address of scale and the
// config is made from that value. Calling both inside the returned braces would evaluate the
// config first, with scale still 1.
Model makerModel(Topology t, int knobs, bool film) {
    float scale = 1.0f;
    auto w = vesh::ampmodel::makeWeights(t, knobs, film, 21, &scale);
    return {vesh::ampmodel::makeConfig(t, knobs, film, scale), std::move(w)};
}

// The small topology with a post-stack head behind it.
Model headModel(int knobs) {
    // The base model supplies only the config here; its weights were made before the edits below
    // and are replaced.
    Model m = makerModel(Topology::Small, knobs, false);
    m.config["layers"][1]["head"]["out_channels"] = 2;
    m.config["head"] = {{"channels", 2}, {"out_channels", 1}, {"kernel_sizes", {3, 2}}, {"activation", "Tanh"}};
    // The count is taken from the edited config, so any further change to the config belongs above
    // this line, or the weight vector no longer fits.
    const long count = nam::wavenet::WaveNet::expectedWeightCount(nam::wavenet::parseConfig(m.config, 48000.0));
    m.weights = vesh::test::seededValues(static_cast<size_t>(count), 7, 0.8f, 0.1f);
    m.weights.back() = 0.6f;
    return m;
}

std::unique_ptr<vesh::ParametricWaveNet> build(const Model& m) {
    return std::make_unique<vesh::ParametricWaveNet>(m.config, m.weights, 48000.0);
}

// The seed scales the frequency rather than seeding a random source, so equal arguments give equal
// samples. The +1 keeps sample 0 off zero: it is 0.4 * sin(0.013), about 0.0052. The amplitude
// stays within 0.4.
std::vector<float> signal(int n, int seed) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 0.4f * std::sin(0.013f * static_cast<float>(i * seed + 1));
    return x;
}

// Cuts the input into blocks of maxBlock() with a shorter last one: 80 samples at block 32 go in
// as 32, 32 and 16. The net keeps its histories between calls, so a second play continues where
// the first stopped. The loop needs maxBlock() to be at least 1 to advance.
std::vector<float> play(vesh::ParametricWaveNet& net, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    const size_t block = static_cast<size_t>(net.maxBlock());
    for (size_t at = 0; at < in.size(); at += block) {
        const int n = static_cast<int>(std::min(block, in.size() - at));
        net.process(in.data() + at, out.data() + at, n);
    }
    return out;
}

// Adds a matrix overload beside the imported one. The shape is compared first, so memcmp reads no
// further than both buffers reach. Comparing bytes also tells 0.0 from -0.0, which == would not.
bool sameBits(const nam::Matrix& a, const nam::Matrix& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size()) * sizeof(float)) == 0;
}

// Shared by models with two, three and four knobs, so it needs at least as many entries as the
// largest of them.
const float kKnobs[] = {0.3f, 0.65f, 0.1f, 0.9f};

TEST(ParametricWaveNetState, PrewarmRunsReceptiveFieldInChunksOfAtMostTheBlock) {
    const Model m = makerModel(Topology::Small, 2, false);
    const int field = build(m)->receptiveField();
    ASSERT_EQ(field, 34);
    struct Case {
        int block;
    };
    // With a field of 34 these blocks give 33 + 1, one exact chunk, one chunk of 34 far below the
    // block, six chunks of 5 plus one of 4, and 34 single samples.
    for (const Case& c : {Case{field - 1}, Case{field}, Case{600}, Case{5}, Case{1}}) {
        SCOPED_TRACE(c.block);
        auto warmed = build(m);
        warmed->prepare(c.block);
        warmed->setKnobs(kKnobs);
        warmed->prewarm();
        // The same silence by hand: chunks of min(block, remaining) until
        // exactly the receptive field.
        auto manual = build(m);
        manual->prepare(c.block);
        manual->setKnobs(kKnobs);
        std::vector<float> silence(static_cast<size_t>(c.block), 0.0f), out(silence.size());
        for (int done = 0; done < field;) {
            // The minimum keeps the last chunk from overshooting the field and keeps n within the
            // silence buffer, which is one block long.
            const int n = std::min(c.block, field - done);
            manual->process(silence.data(), out.data(), n);
            done += n;
        }
        // Every convolution's output buffer still shows the last chunks (and
        // what earlier chunks left beyond them), so any other schedule shows.
        for (size_t k = 0; k < warmed->convs().size(); ++k)
            EXPECT_TRUE(sameBits(warmed->convs()[k]->output(), manual->convs()[k]->output())) << "conv " << k;
        EXPECT_TRUE(warmed->isPrewarmed());
        // The flag records the prewarm call, not the contents of the histories: the same silence
        // fed through process leaves it unset.
        EXPECT_FALSE(manual->isPrewarmed());
    }
    // The comparison tells schedules apart: one chunk more leaves other buffers.
    auto longer = build(m);
    longer->prepare(field - 1);
    longer->setKnobs(kKnobs);
    std::vector<float> silence(static_cast<size_t>(field - 1), 0.0f), out(silence.size());
    longer->process(silence.data(), out.data(), field - 1);
    // This makes 66 samples, and the last chunk is 33 long where prewarm's is 1.
    longer->process(silence.data(), out.data(), field - 1);
    auto warmed = build(m);
    warmed->prepare(field - 1);
    warmed->setKnobs(kKnobs);
    warmed->prewarm();
    bool anyDiffers = false;
    for (size_t k = 0; k < warmed->convs().size(); ++k)
        anyDiffers |= !sameBits(warmed->convs()[k]->output(), longer->convs()[k]->output());
    EXPECT_TRUE(anyDiffers);
}

TEST(ParametricWaveNetState, PrewarmSettlesLikeLongSilence) {
    struct Case {
        const char* what;
        Model model;
        int block;
    };
    const Case cases[] = {
        {"small", makerModel(Topology::Small, 2, false), 7},
        {"post-stack head", headModel(2), 64},
        {"fused3 FiLM", makerModel(Topology::Fused3, 4, true), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto warmed = build(c.model);
        warmed->prepare(c.block);
        warmed->setKnobs(kKnobs);
        warmed->prewarm();
        auto soaked = build(c.model);
        soaked->prepare(c.block);
        soaked->setKnobs(kKnobs);
        // Three receptive fields of silence flush whatever the fresh histories held. For the small
        // model at block 7 that is 102 samples, against the 34 that prewarm runs.
        play(*soaked, std::vector<float>(static_cast<size_t>(3 * soaked->receptiveField()), 0.0f));
        const auto in = signal(4 * c.block, 3);
        const auto a = play(*warmed, in);
        const auto b = play(*soaked, in);
        double worst = 0;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
        // A small tolerance instead of equal bits, since the two nets reached their settled state
        // through different numbers and sizes of chunks.
        EXPECT_LE(worst, 1e-6);
    }
}

TEST(ParametricWaveNetState, ResetReturnsToSettledState) {
    struct Case {
        const char* what;
        Model model;
        int block;
    };
    const Case cases[] = {
        {"small", makerModel(Topology::Small, 2, false), 16},
        {"post-stack head", headModel(2), 100},
        {"fused8", makerModel(Topology::Fused8, 4, false), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto net = build(c.model);
        net->prepare(c.block);
        net->setKnobs(kKnobs);
        net->prewarm();
        const auto probe = signal(3 * c.block, 5);
        const auto first = play(*net, probe);
        // Moves the histories well away from the settled state. The extra 3 samples make the last
        // block a partial one, so reset is also tried after an uneven end: at block 16 this is
        // seven full blocks and one of 3.
        play(*net, signal(7 * c.block + 3, 11));
        net->reset();
        EXPECT_TRUE(sameBits(play(*net, probe), first));
        // Again, after a knob move: reset restores histories, not knobs.
        play(*net, signal(2 * c.block, 2));
        // The settled copy has to survive the first reset and the playing after it, or this second
        // one could not return to the same bits.
        net->reset();
        EXPECT_TRUE(sameBits(play(*net, probe), first));
    }
}

TEST(ParametricWaveNetState, ResetBeforePrewarmChangesNothing) {
    const Model m = makerModel(Topology::Small, 2, false);
    auto a = build(m), b = build(m);
    // Raw pointers, because an initializer list copies its elements and a unique_ptr cannot be
    // copied.
    for (auto* net : {a.get(), b.get()}) {
        net->prepare(32);
        net->setKnobs(kKnobs);
        play(*net, signal(80, 2));
    }
    // Only a is reset. With no prewarm there is no settled state to go back to, so a must continue
    // from its 80 played samples just as b does.
    a->reset();
    EXPECT_TRUE(sameBits(play(*a, signal(96, 4)), play(*b, signal(96, 4))));
    // prepare drops an earlier prewarm: reset is a no-op again.
    a->prewarm();
    // Both nets are prepared again, though only a was prewarmed, so that they can be compared bit
    // for bit afterwards.
    a->prepare(32);
    b->prepare(32);
    play(*a, signal(50, 6));
    play(*b, signal(50, 6));
    a->reset();
    EXPECT_FALSE(a->isPrewarmed());
    EXPECT_TRUE(sameBits(play(*a, signal(96, 4)), play(*b, signal(96, 4))));
}

TEST(ParametricWaveNetState, PrepareClampsBlockToOne) {
    const Model m = makerModel(Topology::Small, 2, false);
    auto net = build(m);
    auto ref = build(m);
    net->prepare(0);
    ref->prepare(8);
    // Without the clamp, play would step by 0 and never finish. Here it makes 40 calls of one
    // sample, against 5 calls of 8 for the reference net.
    EXPECT_EQ(net->maxBlock(), 1);
    const auto in = signal(40, 9);
    const auto a = play(*net, in);
    const auto b = play(*ref, in);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
}

TEST(ParametricWaveNetState, ImportedStatePlaysBitIdentically) {
    struct Case {
        const char* what;
        Model model;
        int block;
    };
    const Case cases[] = {
        {"small", makerModel(Topology::Small, 3, true), 48},
        {"fused3 FiLM", makerModel(Topology::Fused3, 4, true), 512},
        {"fused8", makerModel(Topology::Fused8, 4, false), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = build(c.model);
        source->prepare(c.block);
        source->setKnobs(kKnobs);
        source->prewarm();
        vesh::PrewarmState state;
        ASSERT_TRUE(source->exportState(&state));
        ASSERT_TRUE(state.valid);
        EXPECT_EQ(state.block, c.block);
        EXPECT_EQ(state.knobValues.size(), static_cast<size_t>(source->knobCount()));
        EXPECT_FALSE(state.fusedValid);

        auto target = build(c.model);
        target->prepare(c.block);
        // Block and knobs have to be set before the import, because importState compares both with
        // the snapshot and refuses a difference.
        target->setKnobs(kKnobs);
        ASSERT_TRUE(target->importState(state));
        EXPECT_TRUE(target->isPrewarmed());
        // Five full blocks and a partial one of 17 samples, so playback runs past the imported
        // histories and ends unevenly.
        const auto in = signal(5 * c.block + 17, 7);
        EXPECT_TRUE(sameBits(play(*target, in), play(*source, in)));

        // The imported net resets to the same settled state and exports it.
        target->reset();
        source->reset();
        EXPECT_TRUE(sameBits(play(*target, in), play(*source, in)));
        vesh::PrewarmState again;
        ASSERT_TRUE(target->exportState(&again));
        // The target has played the signal since its reset, yet it exports the original values.
        // The export therefore hands out the stored settled copy, not the running histories.
        EXPECT_TRUE(sameBits(again.historyValues, state.historyValues));
    }
}

TEST(ParametricWaveNetState, ImportRefusesMismatchedStateAndChangesNothing) {
    const Model m = makerModel(Topology::Small, 3, false);
    auto source = build(m);
    source->prepare(32);
    source->setKnobs(kKnobs);
    source->prewarm();
    vesh::PrewarmState good;
    ASSERT_TRUE(source->exportState(&good));

    // Each case spoils one property of a snapshot that is otherwise accepted, so a refusal points
    // to that property alone.
    struct Case {
        const char* what;
        std::function<void(vesh::PrewarmState&)> mutate;
    };
    const Case cases[] = {
        {"not valid", [](vesh::PrewarmState& s) { s.valid = false; }},
        {"other block", [](vesh::PrewarmState& s) { s.block = 64; }},
        {"knob missing", [](vesh::PrewarmState& s) { s.knobValues.pop_back(); }},
        {"knob off by one bit",
         [](vesh::PrewarmState& s) { s.knobValues[1] = std::nextafter(s.knobValues[1], 1.0f); }},
        {"history short", [](vesh::PrewarmState& s) { s.historyValues.pop_back(); }},
        {"history long", [](vesh::PrewarmState& s) { s.historyValues.push_back(0.0f); }},
        {"fused half without fused net", [](vesh::PrewarmState& s) { s.fusedValid = true; }},
    };
    const auto in = signal(100, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::PrewarmState state = good;
        c.mutate(state);
        auto target = build(m);
        auto twin = build(m);
        // The twin gets the same setup but no import attempt, which makes it the reference for an
        // untouched net.
        for (auto* net : {target.get(), twin.get()}) {
            net->prepare(32);
            net->setKnobs(kKnobs);
        }
        EXPECT_FALSE(target->importState(state));
        EXPECT_FALSE(target->isPrewarmed());
        vesh::PrewarmState none;
        EXPECT_FALSE(target->exportState(&none));
        // Equal bits show that the refused import left no partly written history behind.
        EXPECT_TRUE(sameBits(play(*target, in), play(*twin, in)));
    }
    // The knobs are compared with the target's current ones.
    auto moved = build(m);
    moved->prepare(32);
    // Differs from the snapshot in the third knob alone, 0.2 against 0.1. Once the knobs match,
    // the same net accepts the snapshot, so an earlier refusal does not block a later import.
    const float other[] = {0.3f, 0.65f, 0.2f};
    moved->setKnobs(other);
    EXPECT_FALSE(moved->importState(good));
    moved->setKnobs(kKnobs);
    EXPECT_TRUE(moved->importState(good));
}

TEST(ParametricWaveNetState, ExportStateAnswersByPrewarmAndHead) {
    vesh::PrewarmState state;
    // The state is filled with leftovers first, so that the failing export below has to clear both
    // halves instead of merely returning false.
    state.valid = state.fusedValid = true;
    state.block = 9;
    state.knobValues = {1.0f};
    state.historyValues = {1.0f};
    state.fusedBlock = 4;
    state.fusedKnobs = {2.0f};
    state.fusedSettled = {3.0f};
    auto plain = build(makerModel(Topology::Small, 2, false));
    EXPECT_FALSE(plain->exportState(&state));
    EXPECT_FALSE(state.valid || state.fusedValid);
    EXPECT_EQ(state.block, 0);
    EXPECT_EQ(state.fusedBlock, 0);
    EXPECT_TRUE(state.knobValues.empty() && state.historyValues.empty() && state.fusedKnobs.empty() &&
                state.fusedSettled.empty());

    // A post-stack head leaves no generic snapshot; its import is refused.
    const Model hm = headModel(2);
    auto headed = build(hm);
    headed->setKnobs(kKnobs);
    headed->prewarm();
    // The export succeeds because the net is prewarmed, but valid stays false. A caller therefore
    // has to check valid as well as the return value.
    EXPECT_TRUE(headed->exportState(&state));
    EXPECT_FALSE(state.valid);
    auto donor = build(makerModel(Topology::Small, 2, false));
    donor->setKnobs(kKnobs);
    donor->prewarm();
    vesh::PrewarmState foreign;
    ASSERT_TRUE(donor->exportState(&foreign));
    auto target = build(hm);
    target->setKnobs(kKnobs);
    EXPECT_FALSE(target->importState(foreign));
}

// Records what the owning network forwards.
class RecordingFused : public vesh::FusedNet {
public:
    RecordingFused(std::vector<std::string>* log, const vesh::ParametricWaveNet** owner, bool keepsState, bool accepts)
        : log_(log), owner_(owner), keepsState_(keepsState), accepts_(accepts) {}
    int channels() const override { return 3; }
    int knobCount() const override { return 2; }
    int receptiveField() const override { return 10; }
    int maxBlock() const override { return block_; }
    void setMaxBlock(int n) override {
        block_ = n;
        log_->push_back("setMaxBlock " + std::to_string(n));
    }
    void setKnobs(const float* k) override { log_->push_back("setKnobs " + std::to_string(k[1])); }
    void process(const float*, float*, int) override { log_->push_back("process"); }
    void processKnobRamp(const float*, float*, int, const float*) override { log_->push_back("ramp"); }
    void prewarm() override {
        log_->push_back(std::string("prewarm, graph ") + ((*owner_)->isPrewarmed() ? "warm" : "cold"));
    }
    void reset() override { log_->push_back("reset"); }
    bool isPrewarmed() const override { return false; }
    // The values are arbitrary but easy to recognise: 77 differs from the owner's block of 40, so
    // finding it in the exported state proves that it came from here. Without keepsState the base
    // class answers.
    bool exportState(int* block, std::vector<float>* knobs, std::vector<float>* settled) override {
        if (!keepsState_) return vesh::FusedNet::exportState(block, knobs, settled);
        *block = 77;
        *knobs = {0.5f};
        *settled = {1.0f, 2.0f};
        return true;
    }
    bool importState(int block, const std::vector<float>& knobs, const std::vector<float>& settled) override {
        if (!keepsState_) return vesh::FusedNet::importState(block, knobs, settled);
        log_->push_back("import " + std::to_string(block) + ", graph " +
                        ((*owner_)->isPrewarmed() ? "warm" : "cold"));
        // Looks at the sizes that exportState produces, not the values; accepts lets a test force
        // a refusal of well-formed data.
        return accepts_ && knobs.size() == 1 && settled.size() == 2;
    }

private:
    std::vector<std::string>* log_;
    const vesh::ParametricWaveNet** owner_;
    bool keepsState_, accepts_;
    int block_ = 512;
};

TEST(ParametricWaveNetState, ForwardsToFusedNetwork) {
    const Model m = makerModel(Topology::Small, 2, false);
    std::vector<std::string> log;
    const vesh::ParametricWaveNet* owner = nullptr;
    auto net = build(m);
    owner = net.get();
    net->adoptFusedKernel(std::make_unique<RecordingFused>(&log, &owner, true, true));
    net->prepare(40);
    net->setKnobs(kKnobs);
    // Sets the knobs of the owner's own graph without passing them on, so the log gains no second
    // setKnobs entry.
    net->setGraphKnobs(kKnobs);
    const auto in = signal(40, 1);
    std::vector<float> out(in.size());
    net->process(in.data(), out.data(), 40);
    net->processKnobRamp(in.data(), out.data(), 40, kKnobs);
    net->prewarm();
    net->reset();
    vesh::PrewarmState state;
    ASSERT_TRUE(net->exportState(&state));
    EXPECT_TRUE(state.valid);
    EXPECT_TRUE(state.fusedValid);
    EXPECT_EQ(state.fusedBlock, 77);
    EXPECT_EQ(state.fusedKnobs, std::vector<float>{0.5f});
    EXPECT_EQ(state.fusedSettled, (std::vector<float>{1.0f, 2.0f}));

    auto second = build(m);
    owner = second.get();
    second->adoptFusedKernel(std::make_unique<RecordingFused>(&log, &owner, true, true));
    second->prepare(40);
    // setGraphKnobs is enough for the import's knob comparison and, unlike setKnobs, adds nothing
    // to the log.
    second->setGraphKnobs(kKnobs);
    EXPECT_TRUE(second->importState(state));
    // The process, ramp and reset calls made above leave no entry, so the owner does not forward
    // them. Prewarm reaches the fused net after the graph counts as warm, whereas import reaches
    // it while the graph is still cold.
    const std::vector<std::string> expected = {
        "setMaxBlock 40", "setKnobs 0.650000", "prewarm, graph warm", "setMaxBlock 40", "import 77, graph cold",
    };
    EXPECT_EQ(log, expected);

    // A fused refusal refuses the whole import.
    auto third = build(m);
    owner = third.get();
    third->adoptFusedKernel(std::make_unique<RecordingFused>(&log, &owner, true, false));
    third->prepare(40);
    third->setGraphKnobs(kKnobs);
    EXPECT_FALSE(third->importState(state));
    // The generic half would match by itself, yet the net must not count as prewarmed after half
    // an import.
    EXPECT_FALSE(third->isPrewarmed());
}

TEST(ParametricWaveNetState, FusedNetWithoutStateBlocksImport) {
    const Model m = makerModel(Topology::Small, 2, false);
    std::vector<std::string> log;
    const vesh::ParametricWaveNet* owner = nullptr;
    auto net = build(m);
    owner = net.get();
    // With keepsState false, export and import fall through to the FusedNet base class, and
    // accepts plays no part.
    net->adoptFusedKernel(std::make_unique<RecordingFused>(&log, &owner, false, true));
    net->setKnobs(kKnobs);
    net->prewarm();
    vesh::PrewarmState state;
    ASSERT_TRUE(net->exportState(&state));
    EXPECT_TRUE(state.valid);
    EXPECT_FALSE(state.fusedValid);
    // Its owner refuses every import while that network is attached.
    EXPECT_FALSE(net->importState(state));
    // Claiming a fused half does not help either: the attached network cannot take one.
    state.fusedValid = true;
    EXPECT_FALSE(net->importState(state));
    // Without the fused net the same generic half is accepted.
    auto plain = build(m);
    plain->setKnobs(kKnobs);
    // Has to be cleared again, since a net without a fused network refuses a state that claims a
    // fused half.
    state.fusedValid = false;
    EXPECT_TRUE(plain->importState(state));
}

}  // namespace
