// FusedA2Film on its own: the weight list it accepts, its lifecycle, pass
// splitting, reset, and the state snapshot.

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fused/fused_a2_film.h"
#include "engine/model/parametric_wavenet.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signal_measures.h"
#include "tests/engine/fused/fused_test_support.h"

namespace {

using vesh::FusedA2Film;
using vesh::FusedNet;
using vesh::test::FusedModel;
using vesh::test::sameBits;

// Processes the whole signal in one call. The net keeps its histories between calls, so running
// the same signal twice continues from the first run and does not repeat it; the reset test relies
// on that.
std::vector<float> run(FusedNet& net, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    net.process(in.data(), out.data(), static_cast<int>(in.size()));
    return out;
}

TEST(FusedA2Film, WeightCountsAndReceptiveField) {
    struct Case {
        int channels;
        bool film;
        int base;
        int perColumn;
    };
    // There is one column per knob plus a constant one, so a model without knobs still has a
    // column. Three plain channels with P = 1 need 1799 + 72 * 2 = 1943 weights; with film they
    // need 2075 + 348 * 2 = 2771.
    const Case cases[] = {{3, false, 1799, 72}, {3, true, 2075, 348}, {8, false, 11954, 192}, {8, true, 12690, 928}};
    for (const Case& c : cases) {
        for (int p : {0, 1, 16}) {
            SCOPED_TRACE("C=" + std::to_string(c.channels) + (c.film ? " film" : "") + " P=" + std::to_string(p));
            const FusedModel m = vesh::test::makeFusedModel(c.channels, c.film, p);
            // Checked first, because both networks below are built from this list and would throw
            // on a wrong length.
            ASSERT_EQ(m.weights.size(), static_cast<size_t>(c.base + c.perColumn * (p + 1)));
            // The generic graph consumes exactly the same list.
            vesh::ParametricWaveNet generic(m.config, m.weights, 48000.0);
            std::unique_ptr<FusedNet> fused = vesh::test::makeFused(m);
            EXPECT_EQ(fused->channels(), c.channels);
            EXPECT_EQ(fused->knobCount(), p);
            // The receptive field is the same for each combination in the table: channel width,
            // film and knob count do not change how far back the network looks.
            EXPECT_EQ(fused->receptiveField(), 6347);
            EXPECT_EQ(generic.receptiveField(), 6347);
        }
    }
}

TEST(FusedA2Film, RejectsWeightListsOfTheWrongLength) {
    struct Case {
        int channels;
        bool film;
        int delta;  // entries added to (or removed from) the model's list
    };
    const Case cases[] = {{3, false, -1}, {8, true, -1}, {3, true, +1}, {8, false, +3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("C=" + std::to_string(c.channels) + " delta " + std::to_string(c.delta));
        FusedModel m = vesh::test::makeFusedModel(c.channels, c.film, 2);
        const size_t right = m.weights.size();
        // The sum is done in a signed type because delta can be negative. The fill value 0.25 is
        // used only when the list grows.
        m.weights.resize(static_cast<size_t>(static_cast<long>(right) + c.delta), 0.25f);
        const std::string expected =
            c.delta < 0 ? "weight stream exhausted"
                        : "weight count mismatch: the fused kernel uses " + std::to_string(right) + " of " +
                              std::to_string(m.weights.size()) + " weights";
        // Uses try and catch instead of EXPECT_THROW because the exact text matters: a short list
        // and a long one must be told apart, and the long one must name both counts.
        try {
            vesh::test::makeFused(m);
            ADD_FAILURE() << "construction accepted the list";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    // A film list read as plain leaves values over; a plain list read as film
    // runs out.
    const FusedModel film = vesh::test::makeFusedModel(3, true, 1);
    // The film list holds 2771 weights, of which the plain layout uses 1943, so 828 are left over.
    EXPECT_THROW(vesh::test::makeFused(3, 1, false, film.weights), std::runtime_error);
    const FusedModel plain = vesh::test::makeFusedModel(3, false, 1);
    // The reverse case: 1943 weights are offered where the film layout needs 2771.
    EXPECT_THROW(vesh::test::makeFused(3, 1, true, plain.weights), std::runtime_error);
    // The knob tables hold 16 columns; more must not be read into them.
    EXPECT_THROW(vesh::test::makeFused(3, 17, false, plain.weights), std::runtime_error);
}

TEST(FusedA2Film, StartsSizedForFullPassesAndNotPrewarmed) {
    const FusedModel m = vesh::test::makeFusedModel(3, false, 2);
    FusedA2Film<3> net(2, false, m.weights);
    EXPECT_EQ(net.maxBlock(), 512);
    EXPECT_EQ(net.paddedLength(), 528);
    EXPECT_FALSE(net.isPrewarmed());
    EXPECT_EQ(net.knobs()[0], 0.0f);
    EXPECT_EQ(net.knobs()[1], 0.0f);
    // The head scale is the last entry of the weight list, so a kernel that read the list in the
    // wrong order would probably show it here.
    EXPECT_FLOAT_EQ(net.headScale(), m.weights.back());
    // Marker values: an export before any prewarm must return false and leave the caller's block
    // and knobs as they were.
    int block = -1;
    std::vector<float> knobs{9.0f}, settled{9.0f};
    EXPECT_FALSE(net.exportState(&block, &knobs, &settled));
    EXPECT_EQ(block, -1);
    EXPECT_EQ(knobs.size(), 1u);

    struct Case {
        int request;
        int maxBlock;
        int padded;
    };
    // Requests below 1 are raised to 1. The padded length is the block rounded up to a multiple of
    // 8, plus 16: 1 gives 8 + 16 = 24, 9 gives 16 + 16 = 32, and 512 gives 528.
    const Case cases[] = {{0, 1, 24}, {-5, 1, 24}, {1, 1, 24}, {2, 2, 24}, {9, 9, 32}, {64, 64, 80}, {512, 512, 528}};
    for (const Case& c : cases) {
        net.setMaxBlock(c.request);
        EXPECT_EQ(net.maxBlock(), c.maxBlock) << c.request;
        EXPECT_EQ(net.paddedLength(), c.padded) << c.request;
        // Every ring holds a window plus a whole pass.
        for (int i = 0; i < vesh::kFusedLayerCount; ++i) {
            const auto& L = net.layer(i);
            // If a ring were shorter than this, writing one pass could overwrite samples that the
            // layer's window still has to read.
            EXPECT_GE(L.ringSize, L.span + c.padded);
            // True only for a power of two, the sizes for which a position can be wrapped with a
            // bit mask.
            EXPECT_EQ(L.ringSize & (L.ringSize - 1), 0);
            EXPECT_EQ(L.stride, L.ringSize + c.padded);
        }
    }
    net.setMaxBlock(512);
    // At a padded length of 528 a ring of 1024 leaves 496 samples for the window. Fifteen taps at
    // dilation 13 reach back 14 * 13 = 182 samples, so layer 15 fits in the smaller size.
    EXPECT_EQ(net.layer(0).ringSize, 1024);   // dilation 1
    EXPECT_EQ(net.layer(5).ringSize, 2048);   // dilation 101
    EXPECT_EQ(net.layer(15).ringSize, 1024);  // 15 taps, dilation 13
}

TEST(FusedA2Film, LongCallsEqualSingleSamplePasses) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    for (int channels : {3, 8}) {
        SCOPED_TRACE(channels);
        const FusedModel m = vesh::test::makeFusedModel(channels, true, 2);
        std::unique_ptr<FusedNet> whole = vesh::test::makeFused(m), single = vesh::test::makeFused(m);
        const float knobs[2] = {0.2f, 0.9f};
        whole->setKnobs(knobs);
        single->setKnobs(knobs);
        const std::vector<float> in = vesh::test::fusedTestSignal(1000);
        std::vector<float> a(in.size()), b(in.size());
        // Passes of 512 and 488 against 1000 one-sample passes, whose seven
        // spare lanes must reach neither the histories nor the output.
        whole->process(in.data(), a.data(), 1000);
        // Each call continues from the histories left by the one before, so an error in a single
        // pass would carry on into later samples.
        for (int i = 0; i < 1000; ++i) single->process(in.data() + i, b.data() + i, 1);
        // Compares bits and not a tolerance: the way a signal is cut into passes must not change
        // even the rounding.
        EXPECT_TRUE(sameBits(a, b));
        // In place.
        std::vector<float> c = in;
        std::unique_ptr<FusedNet> inPlace = vesh::test::makeFused(m);
        inPlace->setKnobs(knobs);
        // Input and output are the same buffer, so a pass that wrote a sample before it had
        // finished reading the input would show up as a difference.
        inPlace->process(c.data(), c.data(), 1000);
        EXPECT_TRUE(sameBits(a, c));
    }
}

TEST(FusedA2Film, KnobRampsEndOnTheirTarget) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    const FusedModel m = vesh::test::makeFusedModel(8, true, 2);
    // Both nets start with equal weights and knobs. The first takes the long ramp in one call, and
    // the second replays by hand the passes it should be split into.
    FusedA2Film<8> net(2, true, m.weights), reference(2, true, m.weights);
    const float start[2] = {0.1f, 0.8f}, target[2] = {0.7f, 0.3f};
    net.setKnobs(start);
    reference.setKnobs(start);
    const std::vector<float> in = vesh::test::fusedTestSignal(1000);

    // The value 42 is a marker: ramps of zero or negative length must write no output and must not
    // move the knobs.
    std::vector<float> out(in.size(), 42.0f);
    net.processKnobRamp(in.data(), out.data(), 0, target);
    net.processKnobRamp(in.data(), out.data(), -3, target);
    EXPECT_EQ(net.knobs()[0], start[0]);
    EXPECT_EQ(out[0], 42.0f);

    // A ramp longer than a pass: the first pass ends on the straight line
    // at 512 / 1000, the second exactly on the target.
    net.processKnobRamp(in.data(), out.data(), 1000, target);
    // Exact equality is intended: the last pass has to land on the target itself, not on a sum of
    // steps that is merely close to it.
    EXPECT_EQ(net.knobs()[0], target[0]);
    EXPECT_EQ(net.knobs()[1], target[1]);
    const float h = 512.0f / 1000.0f;
    // With h = 0.512 the first knob is at 0.1 + 0.6 * 0.512 = 0.4072 after the first pass, and the
    // second at 0.8 - 0.5 * 0.512 = 0.544.
    const float mid[2] = {start[0] + (target[0] - start[0]) * h, start[1] + (target[1] - start[1]) * h};
    std::vector<float> expected(in.size());
    // Split at 512 because that is the largest pass of a freshly built net; the remaining 488
    // samples form the second ramp.
    reference.rampTo(in.data(), expected.data(), 512, mid);
    reference.rampTo(in.data() + 512, expected.data() + 512, 488, target);
    EXPECT_TRUE(sameBits(out, expected));

    // After a ramp the terms are those of setKnobs with the target, and no
    // delta is left over.
    FusedA2Film<8> direct(2, true, m.weights);
    direct.setKnobs(target);
    // A byte comparison, because adding up small steps leaves rounding errors that would otherwise
    // remain in the terms after the ramp.
    for (int i = 0; i < vesh::kFusedLayerCount; ++i)
        EXPECT_EQ(std::memcmp(net.layer(i).terms, direct.layer(i).terms, sizeof direct.layer(i).terms), 0) << i;
    // A delta left over here would keep moving the terms during later processing at constant
    // knobs.
    for (int i = 0; i < vesh::kFusedLayerCount; ++i)
        for (float d : net.layer(i).termDeltas) EXPECT_EQ(d, 0.0f);
}

TEST(FusedA2Film, ResetReturnsToTheSettledState) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    for (int channels : {3, 8}) {
        SCOPED_TRACE(channels);
        // Covers both layouts in one loop: three channels run plain, eight run with film.
        const FusedModel m = vesh::test::makeFusedModel(channels, channels == 8, 1);
        std::unique_ptr<FusedNet> net = vesh::test::makeFused(m), fresh = vesh::test::makeFused(m);
        const std::vector<float> in = vesh::test::fusedTestSignal(3000);

        // Before any prewarm a reset changes nothing.
        run(*net, in);
        // No settled state exists yet to return to, so the histories must stay. The second run
        // therefore has to match the second run of a net that was never reset.
        net->reset();
        std::vector<float> continued = run(*net, in);
        run(*fresh, in);
        EXPECT_TRUE(sameBits(continued, run(*fresh, in)));

        const float knobs[1] = {0.6f};
        net->setKnobs(knobs);
        net->prewarm();
        EXPECT_TRUE(net->isPrewarmed());
        const std::vector<float> first = run(*net, in);
        // 7777 samples are more than the receptive field of 6347, so nothing of the settled
        // histories is left when the reset has to bring them back.
        run(*net, vesh::test::fusedTestSignal(7777));
        net->reset();
        EXPECT_TRUE(sameBits(first, run(*net, in)));
        // A new pass size drops the settled state.
        net->setMaxBlock(64);
        EXPECT_FALSE(net->isPrewarmed());
    }
}

TEST(FusedA2Film, ExportThenImportGivesTheSameOutput) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    for (int channels : {3, 8}) {
        SCOPED_TRACE(channels);
        const FusedModel m = vesh::test::makeFusedModel(channels, true, 2);
        const float knobs[2] = {0.35f, 0.65f};
        std::unique_ptr<FusedNet> source = vesh::test::makeFused(m);
        source->setMaxBlock(256);
        source->setKnobs(knobs);
        source->prewarm();
        int block = 0;
        std::vector<float> k, settled;
        ASSERT_TRUE(source->exportState(&block, &k, &settled));
        EXPECT_EQ(block, 256);
        EXPECT_EQ(k, std::vector<float>(knobs, knobs + 2));
        // The snapshot grows with the channel count: 72 values for three channels and 192 for
        // eight.
        ASSERT_EQ(settled.size(), static_cast<size_t>(24 * channels));

        std::unique_ptr<FusedNet> target = vesh::test::makeFused(m);
        // Block size and knobs are set before the import because it compares them with the
        // snapshot and refuses on a difference, as the refusals below show.
        target->setMaxBlock(256);
        target->setKnobs(knobs);
        ASSERT_TRUE(target->importState(block, k, settled));
        EXPECT_TRUE(target->isPrewarmed());
        const std::vector<float> in = vesh::test::fusedTestSignal(4000);
        // Both nets must start from the settled state, so exporting must not have disturbed the
        // source either.
        EXPECT_TRUE(sameBits(run(*source, in), run(*target, in)));
        // The imported net re-exports the same state.
        int block2 = 0;
        std::vector<float> k2, settled2;
        ASSERT_TRUE(target->exportState(&block2, &k2, &settled2));
        EXPECT_EQ(block2, block);
        EXPECT_TRUE(sameBits(settled2, settled));

        // Refusals leave the net as it was.
        std::vector<float> offByOneBit = k;
        // Flips the lowest bit of the second knob, the smallest possible change to a float. Going
        // through memcpy gives access to the bits without breaking the aliasing rules.
        std::uint32_t bits;
        std::memcpy(&bits, &offByOneBit[1], sizeof bits);
        bits ^= 1u;
        std::memcpy(&offByOneBit[1], &bits, sizeof bits);
        std::vector<float> shortSettled(settled.begin(), settled.end() - 1);
        struct Refusal {
            const char* what;
            int block;
            const std::vector<float>* knobs;
            const std::vector<float>* settled;
        };
        const std::vector<float> oneKnob{knobs[0]};
        // Each entry spoils exactly one argument and keeps the other two valid, so a refusal can
        // be traced to a single check.
        const Refusal refusals[] = {
            {"other block", 512, &k, &settled},
            {"knob one bit off", 256, &offByOneBit, &settled},
            {"too few knobs", 256, &oneKnob, &settled},
            {"settled one short", 256, &k, &shortSettled},
        };
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.what);
            std::unique_ptr<FusedNet> net = vesh::test::makeFused(m), fresh = vesh::test::makeFused(m);
            // Both nets get identical preparation; only the first then sees the import attempt, so
            // any later difference comes from the refused import.
            for (FusedNet* n : {net.get(), fresh.get()}) {
                n->setMaxBlock(256);
                n->setKnobs(knobs);
            }
            EXPECT_FALSE(net->importState(r.block, *r.knobs, *r.settled));
            EXPECT_FALSE(net->isPrewarmed());
            // Equal output shows that the refused import did not write part of the snapshot into
            // the histories.
            EXPECT_TRUE(sameBits(run(*net, in), run(*fresh, in)));
        }
    }
}

TEST(FusedA2Film, AudioThreadCallsDoNotAllocate) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    const FusedModel m = vesh::test::makeFusedModel(8, true, 3);
    std::unique_ptr<FusedNet> net = vesh::test::makeFused(m);
    // The buffers, knob arrays and first prewarm come before counting starts, so only the calls
    // inside the lambda are measured.
    net->prewarm();
    std::vector<float> in = vesh::test::fusedTestSignal(2048), out(in.size());
    const float a[3] = {0.1f, 0.2f, 0.3f}, b[3] = {0.9f, 0.5f, 0.0f};
    const long count = vesh::test::countAllocations([&] {
        net->setKnobs(a);
        net->process(in.data(), out.data(), 2048);
        net->processKnobRamp(in.data(), out.data(), 64, b);
        // 1500 samples do not fit in one pass of 512, so this covers a ramp that is split, while
        // the 64 above stays within a single pass.
        net->processKnobRamp(in.data(), out.data(), 1500, a);
        net->reset();
        net->prewarm();
    });
    // Checked after the lambda has returned, so that memory used by the test framework does not
    // enter the count.
    EXPECT_EQ(count, 0);
}

}  // namespace
