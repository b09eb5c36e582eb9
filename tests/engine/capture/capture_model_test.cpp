/*
 * Tests the capture model from outside, as a host would: a JSON document goes into create with a
 * host rate, block limit and size, audio runs through process, and output, latency and fault state
 * are compared with expectations. Expected signals come from stored reference files, from a second
 * model treated differently, or from small Linear networks whose answer is known by arithmetic. A
 * slow, delay-free resampler and a correlation search measure the delay of models that run at
 * another rate than the host. Tests that need the stored captures skip themselves when the data is
 * absent; the rest build their models in memory.
 */
#include "engine/capture/capture_model.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/bridge/bridge_delay.h"
#include "engine/capture/capture_model_impl.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/seeded_values.h"
#include "tests/support/signal_measures.h"
#include "tests/support/test_captures.h"
#include "tests/sdk/nam/nam_test_data.h"

namespace {

using nlohmann::json;
using vesh::test::deviation;
using vesh::test::noise;
using vesh::test::rms;

using vesh::test::identityWaveNet;

// y[t] = sum_k taps[k] x[t - k]. Without a stated rate it is not an
// arbitrary-rate model and runs at 48000 Hz through a bridge.
json linearModel(std::vector<float> taps, bool stateRate) {
    // The weights are the taps and nothing else: bias is off and the receptive field equals the
    // tap count, so {2.0f} is a plain gain of 2 and {a, b} gives a*x[t] + b*x[t-1].
    json doc = {{"version", "0.5.4"},
                {"architecture", "Linear"},
                {"config", {{"receptive_field", taps.size()}, {"bias", false}}},
                {"weights", taps}};
    if (stateRate) doc["sample_rate"] = 48000;
    return doc;
}

// A failed load is recorded with the loader's message but does not end the test, and the null
// pointer is returned. Callers therefore assert on the result before they dereference it.
std::unique_ptr<vesh::CaptureModel> make(const json& doc, double hostRate, int maxBlock, float size = 1.0f) {
    std::string error;
    auto model = vesh::CaptureModel::create(doc.dump(), hostRate, maxBlock, size, &error);
    EXPECT_TRUE(model) << error;
    return model;
}

// Gives access to the internal settings the public interface does not show. The reference cast
// throws std::bad_cast if create ever returns another implementation, so a mismatch cannot go
// unnoticed.
vesh::CaptureModelImpl& impl(vesh::CaptureModel& m) { return dynamic_cast<vesh::CaptureModelImpl&>(m); }

// Plays a whole signal in blocks of block samples.
std::vector<float> play(vesh::CaptureModel& model, const std::vector<float>& in, int block, bool* allOk = nullptr) {
    std::vector<float> out(in.size());
    bool ok = true;
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
        // The last block is shorter when the length is no multiple of block: 6000 samples in
        // blocks of 512 end with one of 368.
        const int n = static_cast<int>(std::min(in.size() - pos, static_cast<size_t>(block)));
        // process stands left of && so that it still runs after an earlier block has failed; the
        // other way round, the rest of out would stay at its initial zeros.
        ok = model.process(in.data() + pos, out.data() + pos, n) && ok;
    }
    if (allOk) *allOk = ok;
    return out;
}

// Band-limited resampling by direct evaluation of a Blackman-windowed sinc,
// centred exactly on each output instant: no delay of its own. Rates are
// whole hertz, so the output instants repeat their input phase with a short
// period and the weights of each phase are computed once.
std::vector<float> resampleNaive(const std::vector<float>& x, long fromRate, long toRate) {
    // Output sample j lies at input position j * fromRate / toRate, split into a whole part, base,
    // and a fraction that selects the weight row. From 48000 to 44100 Hz the greatest common
    // divisor is 300, so 147 rows cover every output sample; row 1 has the fraction 3900 / 44100,
    // about 0.088.
    const double pi = 3.14159265358979323846;
    // The cutoff is a fraction of the input's Nyquist frequency. Going down it shrinks with the
    // rate ratio to prevent aliasing: 48000 to 44100 Hz gives 0.97 * 0.91875, about 0.891, and the
    // kernel widens to 36 samples each side. Going up it stays at 0.97.
    const double cutoff = 0.97 * std::min(1.0, static_cast<double>(toRate) / static_cast<double>(fromRate));
    const int halfWidth = static_cast<int>(std::ceil(32.0 / cutoff));  // input samples each side
    const long period = toRate / std::gcd(fromRate, toRate);
    std::vector<std::vector<double>> weights(static_cast<size_t>(period));
    for (long p = 0; p < period; ++p) {
        const double frac = static_cast<double>(p * fromRate % toRate) / static_cast<double>(toRate);
        for (int m = -halfWidth; m <= halfWidth + 1; ++m) {
            const double d = frac - m;  // distance from input sample floor(t) + m
            const double arg = pi * cutoff * d;
            // At the centre sin(arg) / arg would be 0 / 0, so the limit value 1 is used there.
            const double sinc = std::fabs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
            // The Blackman window is 0.42 + 0.5 + 0.08 = 1 at the centre and 0.42 - 0.5 + 0.08 = 0
            // at halfWidth, so cutting the kernel off there leaves no step.
            const double w = std::fabs(d) >= halfWidth ? 0.0
                                                       : 0.42 + 0.5 * std::cos(pi * d / halfWidth) +
                                                             0.08 * std::cos(2.0 * pi * d / halfWidth);
            // The factor cutoff keeps the gain in the passband close to 1 whatever the kernel's
            // width; level comparisons depend on it.
            weights[static_cast<size_t>(p)].push_back(cutoff * sinc * w);
        }
    }
    // The length is rounded down, so 144000 samples at 48000 Hz become 132300 at 44100 Hz.
    const long n = static_cast<long>(x.size()) * toRate / fromRate;
    std::vector<float> y(static_cast<size_t>(n));
    for (long j = 0; j < n; ++j) {
        const long base = j * fromRate / toRate;
        const auto& w = weights[static_cast<size_t>(j % period)];
        double acc = 0.0;
        for (int m = -halfWidth; m <= halfWidth + 1; ++m) {
            const long k = base + m;
            // Positions before the start or past the end of x count as silence, so the first and
            // last halfWidth input samples' worth of output is fading in or out. The weight index
            // must use the same offset, m + halfWidth, as the order in which the row was filled.
            if (k >= 0 && k < static_cast<long>(x.size())) acc += x[static_cast<size_t>(k)] * w[static_cast<size_t>(m + halfWidth)];
        }
        y[static_cast<size_t>(j)] = static_cast<float>(acc);
    }
    return y;
}

// Lag in 0..maxLag at which the correlation of y[n + lag] with ref[n] over
// n >= from peaks, both taken about their means (a capture's output may sit
// on a large offset).
int correlationPeak(const std::vector<float>& y, const std::vector<float>& ref, size_t from, int maxLag) {
    auto mean = [from](const std::vector<float>& x) {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i) sum += x[i];
        // A signal no longer than from has no samples to average; 0 avoids a division by zero.
        return x.size() > from ? sum / static_cast<double>(x.size() - from) : 0.0;
    };
    const double my = mean(y), mr = mean(ref);
    int best = 0;
    double bestValue = -std::numeric_limits<double>::infinity();
    for (int lag = 0; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (size_t i = from; i + static_cast<size_t>(lag) < y.size() && i < ref.size(); ++i)
            sum += (y[i + static_cast<size_t>(lag)] - my) * (ref[i] - mr);
        // The strict comparison keeps the smallest lag when several tie. Sums are not normalised
        // by the number of terms, which falls by at most maxLag, so the range compared should be
        // long against maxLag.
        if (sum > bestValue) bestValue = sum, best = lag;
    }
    return best;
}

// One capture of the test data: its path relative to the data directory, the file's text ready for
// create, and its index entry, which names the reference output and, for some, further outputs by
// size.
struct TestCapture {
    std::string model;
    std::string text;
    json entry;
};

// The captures of the shared test data; each must load, and one that does not
// fails the test.
std::vector<TestCapture> testCaptures() {
    std::vector<TestCapture> out;
    const std::string dir = nam_test::testdataDir();
    const json index = nam_test::readJson(dir + "/index.json");
    for (const auto& c : index.at("cases")) {
        TestCapture t{c.at("model").get<std::string>(), nam_test::readText(dir + "/" + c.at("model").get<std::string>()), c};
        std::string error;
        // This model is only a load check and is dropped at once; each test builds its own from
        // the text, at the rate it needs. ADD_FAILURE does not stop the loop, so one bad capture
        // does not hide the others.
        if (!vesh::CaptureModel::create(t.text, 48000.0, 512, 1.0f, &error)) {
            ADD_FAILURE() << t.model << ": " << error;
            continue;
        }
        out.push_back(std::move(t));
    }
    return out;
}

// The index file stands for the whole data set. Check this before calling testCaptures, which
// reads the index unconditionally.
bool haveTestData() { return nam_test::fileExists(nam_test::testdataDir() + "/index.json"); }

TEST(CaptureModel, ReproducesReferenceOutputsAtTheModelRate) {
    if (!haveTestData()) GTEST_SKIP() << "no NAM test data at " << nam_test::testdataDir();
    const std::string dir = nam_test::testdataDir();
    const std::vector<float> input = nam_test::readF32(dir + "/input_48k.f32");
    // 144000 samples are three seconds at 48000 Hz. The bridged test takes its starting point for
    // correlation from this layout.
    ASSERT_EQ(input.size(), 144000u);
    for (const auto& c : testCaptures()) {
        // The default reference is the full size.
        std::vector<std::pair<float, std::string>> runs = {{1.0f, c.entry.at("reference").get<std::string>()}};
        // The keys of slimmable_sizes are the sizes written as text and the values are paths of
        // reference files, so each entry adds one run at that size.
        if (c.entry.contains("slimmable_sizes"))
            for (const auto& [size, ref] : c.entry.at("slimmable_sizes").items())
                runs.emplace_back(std::stof(size), ref.get<std::string>());
        for (const auto& [size, refPath] : runs) {
            SCOPED_TRACE(c.model + " size " + std::to_string(size));
            const std::vector<float> ref = nam_test::readF32(dir + "/" + refPath);
            ASSERT_EQ(ref.size(), input.size());
            std::string error;
            auto model = vesh::CaptureModel::create(c.text, 48000.0, 512, size, &error);
            ASSERT_TRUE(model) << error;
            // Host and model share one rate here, so there must be no delay, and the outputs can
            // be compared index by index.
            EXPECT_EQ(model->latencySamples(), 0);
            bool ok = false;
            const std::vector<float> out = play(*model, input, 512, &ok);
            EXPECT_TRUE(ok);
            double worst = 0.0;
            for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(out[i]) - ref[i]));
            // The bound is absolute for quiet references and relative for loud ones: an RMS of 0.2
            // allows an error of 1e-4, an RMS of 3 allows 3e-4.
            EXPECT_LE(worst, 1e-4 * std::max(1.0, rms(ref)));
        }
    }
}

TEST(CaptureModel, SlimmableSizeOutsideTheRangeIsClamped) {
    const std::string path = nam_test::testdataDir() + "/models/core_slimmable_wavenet.nam";
    if (!nam_test::fileExists(path)) GTEST_SKIP() << "no capture at " << path;
    const json doc = nam_test::readJson(path);
    const std::vector<float> in = noise(4096, 21);
    auto full = make(doc, 48000, 512, 1.0f);
    auto smallest = make(doc, 48000, 512, 0.0f);
    ASSERT_TRUE(full && smallest);
    EXPECT_TRUE(full->info().slimmable);
    const std::vector<float> fullOut = play(*full, in, 512);
    const std::vector<float> smallOut = play(*smallest, in, 512);
    // If both sizes sounded alike, the cases below could not tell which one a model had been
    // clamped to, so the test stops here.
    ASSERT_NE(fullOut, smallOut);
    const struct {
        float size;
        const std::vector<float>& expected;
    } cases[] = {{7.0f, fullOut}, {-3.0f, smallOut}, {std::numeric_limits<float>::quiet_NaN(), fullOut}};
    for (const auto& c : cases) {
        auto model = make(doc, 48000, 512, c.size);
        ASSERT_TRUE(model);
        EXPECT_EQ(play(*model, in, 512), c.expected) << c.size;
    }
}

TEST(CaptureModel, BridgedRatesKeepTheLevelAndDelayByTheLatency) {
    if (!haveTestData()) GTEST_SKIP() << "no NAM test data at " << nam_test::testdataDir();
    const std::string dir = nam_test::testdataDir();
    const std::vector<float> input = nam_test::readF32(dir + "/input_48k.f32");
    const auto captures = testCaptures();
    for (const long hostRate : {44100L, 96000L}) {
        const std::vector<float> hostInput = resampleNaive(input, 48000, hostRate);
        // The noise second correlates without the ambiguity of periodic tones.
        const size_t noiseStart = static_cast<size_t>(hostRate) * 41 / 20;
        for (const auto& c : captures) {
            SCOPED_TRACE(c.model + " at " + std::to_string(hostRate));
            const std::vector<float> ref = nam_test::readF32(dir + "/" + c.entry.at("reference").get<std::string>());
            auto model = make(json::parse(c.text), hostRate, 512);
            ASSERT_TRUE(model);
            const int latency = model->latencySamples();
            EXPECT_EQ(latency, vesh::captureLatency(model->info().sampleRate, hostRate, model->info().arbitraryRate));
            bool ok = false;
            const std::vector<float> out = play(*model, hostInput, 512, &ok);
            EXPECT_TRUE(ok);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
            // One decibel either way allows an RMS ratio between about 0.89 and 1.12. RMS does not
            // depend on the number of samples, so output at the host rate can be measured against
            // a reference at 48000 Hz.
            const double levelDb = 20.0 * std::log10(rms(out) / rms(ref));
            EXPECT_LE(std::fabs(levelDb), 1.0) << "level off by " << levelDb << " dB";
            // An output that varies only within float rounding of its offset
            // (the random-weight ConvNet) carries no timing.
            if (deviation(ref) < 1e-4 * rms(ref)) continue;
            const std::vector<float> hostRef = resampleNaive(ref, 48000, hostRate);
            // hostRef carries no delay of its own, so the peak's lag is the model's alone.
            // Searching 100 samples past the reported latency lets a model that is later than it
            // claims show its true delay.
            EXPECT_EQ(correlationPeak(out, hostRef, noiseStart, latency + 100), latency);
        }
    }
}

TEST(CaptureModel, PreparesForTheHostRateAndBlock) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One row is a host setup followed by the settings the model must derive from it.
    struct Case {
        const char* what;
        json doc;
        double hostRate;
        int maxBlock;
        double hostSampleRate;
        bool bridged;
        bool passThrough;
        bool filterOn;
        int chunkSize;
        int bridgeBlock;  // checked when bridged
        int dspBlock;
    };
    // The dspBlock values follow the host block converted to the model's rate, plus 2, held within
    // 32 and 512: 256 samples at 32 kHz give 384 + 2 = 386, and 512 at 96 kHz give 256 + 2 = 258.
    // A pass is limited to 8192 samples on the model's side as well; at 8 kHz each host sample
    // becomes six, so 1365 is the most that fits (8190). Zero, negative and NaN rates count as
    // 48000 Hz.
    const Case cases[] = {
        {"same rate", identityWaveNet(), 48000, 512, 48000, false, false, false, 512, 0, 512},
        {"within half a hertz", identityWaveNet(), 48000.4, 16, 48000.4, false, false, false, 16, 0, 32},
        {"block 0 means 1", identityWaveNet(), 48000, 0, 48000, false, false, false, 1, 0, 32},
        {"large blocks in passes", identityWaveNet(), 48000, 10000, 48000, false, false, false, 8192, 0, 512},
        {"44.1 kHz, no filter", identityWaveNet(), 44100, 512, 44100, true, false, false, 512, 512, 512},
        {"44.1 kHz, small block", identityWaveNet(), 44100, 16, 44100, true, false, false, 16, 44, 32},
        {"filter just below 44 kHz", identityWaveNet(), 43999, 512, 43999, true, false, true, 512, 512, 512},
        {"no filter at 44 kHz", identityWaveNet(), 44000, 512, 44000, true, false, false, 512, 512, 512},
        {"32 kHz filters", identityWaveNet(), 32000, 256, 32000, true, false, true, 256, 256, 386},
        {"96 kHz: half the inner block", identityWaveNet(), 96000, 512, 96000, true, false, false, 512, 512, 258},
        {"8 kHz: pass bounded by the inner limit", identityWaveNet(), 8000, 10000, 8000, true, false, true, 1365,
         1365, 512},
        {"1 kHz model at 768 kHz", identityWaveNet(1000), 768000, 512, 768000, true, false, false, 512, 10784, 32},
        {"4 kHz passes through", identityWaveNet(), 4000, 512, 4000, false, true, false, 512, 0, 512},
        {"800 kHz passes through", identityWaveNet(), 800000, 512, 800000, false, true, false, 512, 0, 512},
        {"rate 0", identityWaveNet(), 0, 512, 48000, false, false, false, 512, 0, 512},
        {"rate NaN", identityWaveNet(), nan, 512, 48000, false, false, false, 512, 0, 512},
        {"negative rate", identityWaveNet(), -44100, 512, 48000, false, false, false, 512, 0, 512},
        {"Linear with a rate needs no bridge", linearModel({1.0f}, true), 44100, 512, 44100, false, false, false,
         512, 0, 512},
        {"Linear without a rate is bridged", linearModel({1.0f}, false), 44100, 512, 44100, true, false, false, 512,
         512, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = make(c.doc, c.hostRate, c.maxBlock);
        ASSERT_TRUE(model);
        auto& m = impl(*model);
        // A rate within half a hertz needs no bridge, yet the model must report the host's own
        // figure, 48000.4, and not the rounded one.
        EXPECT_DOUBLE_EQ(model->hostSampleRate(), c.hostSampleRate);
        EXPECT_EQ(m.bridged(), c.bridged);
        EXPECT_EQ(m.passThrough(), c.passThrough);
        EXPECT_EQ(m.filterOn(), c.filterOn);
        EXPECT_EQ(m.chunkSize(), c.chunkSize);
        EXPECT_EQ(m.dspBlock(), c.dspBlock);
        if (c.bridged) {
            // Only a bridged model has a meaningful bridge block; the other rows hold 0 as a
            // filler that is never compared.
            EXPECT_EQ(m.bridgeBlock(), c.bridgeBlock);
            EXPECT_GT(model->latencySamples(), 0);
            EXPECT_EQ(model->latencySamples(),
                      vesh::captureLatency(model->info().sampleRate, c.hostSampleRate, model->info().arbitraryRate));
        } else {
            // This branch covers pass-through as well as direct play, and neither may add delay.
            EXPECT_EQ(model->latencySamples(), 0);
        }
        EXPECT_FALSE(model->hasFaulted());
    }
}

TEST(CaptureModel, RefusesFilesItCannotPlay) {
    json twoOutputs = identityWaveNet();
    twoOutputs["config"]["layers"][0]["head"]["out_channels"] = 2;
    // The weight list is replaced along with the channel count so that the network can still be
    // built. Otherwise loading could end in the "could not be built" message and never reach the
    // check on outputs.
    twoOutputs["weights"] = std::vector<float>(11, 0.5f);
    json unknown = identityWaveNet();
    unknown["architecture"] = "Transformer";
    json shortWeights = identityWaveNet();
    shortWeights["weights"] = {1.0};
    json amp = identityWaveNet();
    amp["metadata"] = {{"vesh", {{"channel", "clean"}}}};
    const struct {
        const char* what;
        std::string text;
        std::string message;
        bool prefixOnly;
    } cases[] = {
        {"not JSON", "{\"version\":", "not a .nam file (JSON error: ", true},
        {"amp model", amp.dump(), "a OlvarenVesh amp model (metadata.vesh): it loads as an amp, not as a capture",
         false},
        {"two outputs the inspection cannot see", twoOutputs.dump(),
         "the model has 1 inputs and 2 outputs; captures are mono", false},
        {"unknown architecture", unknown.dump(), "the model could not be built: unknown architecture \"Transformer\"",
         false},
        {"weights do not fit", shortWeights.dump(), "the model could not be built: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(vesh::CaptureModel::create(c.text, 48000, 512, 1.0f, &error), nullptr);
        if (c.prefixOnly) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            // It is used where the message goes on with details from a lower layer that are not
            // pinned down here.
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        // The error pointer is optional: a refusal without one must still return null and must not
        // write through it.
        EXPECT_EQ(vesh::CaptureModel::create(c.text, 48000, 512, 1.0f, nullptr), nullptr);
    }
}

TEST(CaptureModel, PlaysTheNetworkWhereItShould) {
    // A gain of 2 tells the network's output from the input.
    const std::vector<float> in = noise(3000, 7);
    struct Case {
        const char* what;
        json doc;
        double hostRate;
        float gain;  // expected output / input, sample for sample
    } cases[] = {
        {"model rate", linearModel({2.0f}, false), 48000, 2.0f},
        {"arbitrary-rate model at an odd host rate", linearModel({2.0f}, true), 22050, 2.0f},
        {"below the bridge range the input passes", linearModel({2.0f}, false), 4000, 1.0f},
        {"above it as well", linearModel({2.0f}, true), 800000, 1.0f},
    };
    // The four rows cover direct play, play at any rate and pass-through on both sides of the
    // bridge's range. In the last two the gain is 1 because the network is bypassed, even for the
    // model that needs no bridge.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = make(c.doc, c.hostRate, 512);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->latencySamples(), 0);
        const std::vector<float> out = play(*model, in, 512);
        // Exact equality is justified: doubling a float only changes its exponent, and none of
        // these paths may resample.
        for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], c.gain * in[i]) << i;
    }
}

TEST(CaptureModel, NonFiniteInputPlaysAsSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The three rates take the direct, the bridged and the pass-through path, each of which has to
    // clean its input.
    for (const double hostRate : {48000.0, 44100.0, 4000.0}) {
        SCOPED_TRACE(hostRate);
        auto model = make(linearModel({1.0f}, false), hostRate, 64);
        ASSERT_TRUE(model);
        std::vector<float> in = noise(640, 3);
        std::vector<float> clean = in;
        for (size_t i : {5u, 100u, 101u, 333u}) {
            in[i] = (i % 2) ? nan : (i == 100 ? -inf : inf);
            // clean holds zero wherever in holds a non-finite value. If such a sample got into the
            // bridge's history or the network, output after it would differ from the twin's.
            clean[i] = 0.0f;
        }
        auto twin = make(linearModel({1.0f}, false), hostRate, 64);
        bool ok = false;
        const std::vector<float> out = play(*model, in, 64, &ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(model->hasFaulted());
        EXPECT_EQ(out, play(*twin, clean, 64));
    }
}

TEST(CaptureModel, NonFiniteOutputMutesUntilReset) {
    // Weights that make the network overflow: a huge gain turns a large but
    // finite sample into infinity, opposite huge taps make NaN of it.
    struct Case {
        const char* what;
        json doc;
        double hostRate;
    } cases[] = {
        {"overflow, direct", linearModel({1e15f}, false), 48000},
        {"overflow, through the bridge", linearModel({1e15f}, false), 44100},
        {"NaN, direct", linearModel({1e15f, -1e15f}, false), 48000},
        {"NaN, through the bridge and filter", linearModel({1e15f, -1e15f}, false), 32000},
    };
    const std::vector<float> quiet(512, 1e-6f);
    std::vector<float> trigger = quiet;
    // 1e30 * 1e15 exceeds the float maximum of about 3.4e38 and becomes infinity. Two neighbouring
    // samples are needed for the opposite taps: at sample 71 both products overflow, and infinity
    // minus infinity is NaN. The quiet level stays finite at 1e-6 * 1e15 = 1e9.
    trigger[70] = trigger[71] = 1e30f;  // in the second 64-sample pass of the call
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = make(c.doc, c.hostRate, 64);
        ASSERT_TRUE(model);
        // Buffers are filled with 1 before each call, so the zeros checked later must have been
        // written by process.
        std::vector<float> out(512, 1.0f);
        EXPECT_TRUE(model->process(quiet.data(), out.data(), 512));
        EXPECT_FALSE(model->hasFaulted());

        // Large enough to survive the bridge's resampling and still overflow.
        for (int i = 0; i < 4 && !model->hasFaulted(); ++i) {
            out.assign(512, 1.0f);
            model->process(trigger.data(), out.data(), 512);
        }
        ASSERT_TRUE(model->hasFaulted());
        // The whole call must be silent, including samples 0 to 63, which had already been
        // processed before the bad pass.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

        out.assign(512, 1.0f);
        EXPECT_FALSE(model->process(quiet.data(), out.data(), 512));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
        // Even an empty call reports the fault, so a host can poll the state without audio.
        EXPECT_FALSE(model->process(quiet.data(), out.data(), 0));

        // Only reset lifts the mute. It must also clear the overflowed history, or the quiet block
        // would fault again at once.
        model->reset();
        EXPECT_FALSE(model->hasFaulted());
        EXPECT_TRUE(model->process(quiet.data(), out.data(), 512));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    }
}

TEST(CaptureModel, BlockSizeAndBufferSharingDoNotChangeTheOutput) {
    // Reference: separate buffers, full blocks. Then the same stream in place,
    // in ragged blocks, and through a model prepared for blocks of 1.
    const std::vector<float> in = noise(6000, 11);
    for (const double hostRate : {44100.0, 32000.0, 96000.0}) {
        SCOPED_TRACE(hostRate);
        auto reference = make(identityWaveNet(), hostRate, 512);
        ASSERT_TRUE(reference);
        const std::vector<float> expected = play(*reference, in, 512);

        auto ragged = make(identityWaveNet(), hostRate, 512);
        std::vector<float> buffer = in;
        const int sizes[] = {1, 7, 512, 3, 100};
        for (size_t pos = 0, k = 0; pos < buffer.size(); ++k) {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(sizes[k % 5]), buffer.size() - pos));
            // Input and output are the same memory, so process must not write a sample before it
            // has finished reading what it still needs from that place.
            ASSERT_TRUE(ragged->process(buffer.data() + pos, buffer.data() + pos, n));
            pos += static_cast<size_t>(n);
        }

        auto tiny = make(identityWaveNet(), hostRate, 0);
        std::vector<float> tinyOut(in.size());
        // A limit of 0 is raised to 1, so this single call of 6000 samples is split into passes of
        // one. Callers may exceed the prepared block size.
        ASSERT_TRUE(tiny->process(in.data(), tinyOut.data(), static_cast<int>(in.size())));

        EXPECT_EQ(tiny->latencySamples(), reference->latencySamples());
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_NEAR(buffer[i], expected[i], 1e-6f) << "in place, ragged, sample " << i;
            ASSERT_NEAR(tinyOut[i], expected[i], 1e-6f) << "blocks of 1, sample " << i;
        }
    }
}

TEST(CaptureModel, ResetStartsAfresh) {
    const std::vector<float> impulse = [] {
        std::vector<float> x(2048, 0.0f);
        x[10] = 1.0f;
        return x;
    }();
    for (const double hostRate : {48000.0, 44100.0, 32000.0}) {
        SCOPED_TRACE(hostRate);
        auto fresh = make(identityWaveNet(), hostRate, 256);
        auto used = make(identityWaveNet(), hostRate, 256);
        ASSERT_TRUE(fresh && used);
        // Loud noise fills the histories of the network, the bridge and its filter; anything reset
        // leaves behind would show in the impulse response compared below.
        play(*used, noise(5000, 5, 0.9f), 256);
        used->reset();
        EXPECT_EQ(used->latencySamples(), fresh->latencySamples());
        EXPECT_EQ(play(*used, impulse, 256), play(*fresh, impulse, 256));
    }
}

TEST(CaptureModel, DelaysByTheReportedLatency) {
    // The identity network makes the bridge's own delay visible.
    for (const long hostRate : {44100L, 88200L, 96000L, 192000L}) {
        SCOPED_TRACE(hostRate);
        auto model = make(identityWaveNet(), hostRate, 512);
        ASSERT_TRUE(model);
        // The noise is made at 48000 Hz and then resampled, so at the higher host rates it holds
        // almost nothing the 48000 Hz network could not carry. Input and output then differ by the
        // delay and hardly otherwise.
        const std::vector<float> in = resampleNaive(noise(48000, 9), 48000, hostRate);
        const std::vector<float> out = play(*model, in, 512);
        EXPECT_EQ(correlationPeak(out, in, in.size() / 4, model->latencySamples() + 100), model->latencySamples());
    }
}

TEST(CaptureModel, FlushesDenormalsAndRestoresTheCallersMode) {
    auto model = make(linearModel({1.0f}, false), 48000, 64);
    ASSERT_TRUE(model);
    const unsigned original = _mm_getcsr();
    // In the SSE control register 0x8000 flushes denormal results to zero and 0x0040 reads
    // denormal operands as zero. The callers tried have neither, both, or only the first, so
    // process must restore the exact state and not just clear or set both bits.
    for (const unsigned callerModes : {0u, 0x8040u, 0x8000u}) {
        SCOPED_TRACE(callerModes);
        _mm_setcsr((original & ~0x8040u) | callerModes);
        const std::vector<float> in(64, 1e-40f);  // denormal
        std::vector<float> out(64, 1.0f);
        EXPECT_TRUE(model->process(in.data(), out.data(), 64));
        EXPECT_EQ(_mm_getcsr() & 0x8040u, callerModes);
        // The comparison itself runs in the caller's mode. Where that mode reads denormals as zero
        // it would hold for a denormal too, so the cases without 0x0040 are the ones that prove
        // the flush.
        EXPECT_EQ(out[0], 0.0f);  // read as zero inside the call
    }
    // The register belongs to the thread and would otherwise carry the last mode into later tests.
    // The loop uses only EXPECT checks, which do not return early, so this line is reached.
    _mm_setcsr(original);
}

TEST(CaptureModel, ProcessAndResetAllocateNothing) {
    struct Case {
        std::string what;
        std::string text;
        double hostRate;
    };
    std::vector<Case> cases = {
        {"WaveNet, model rate", identityWaveNet().dump(), 48000},
        {"WaveNet, bridged", identityWaveNet().dump(), 44100},
        {"WaveNet, bridged and filtered", identityWaveNet().dump(), 32000},
        {"WaveNet, bridged upwards", identityWaveNet().dump(), 96000},
        {"pass-through", identityWaveNet().dump(), 4000},
        {"arbitrary-rate Linear", linearModel({0.5f, 0.25f}, true).dump(), 44100},
        {"faulting", linearModel({1e38f, -1e38f}, false).dump(), 44100},
    };
    if (haveTestData())
        for (auto& c : testCaptures()) cases.push_back({c.model, c.text, 44100});
    std::vector<float> in = noise(1000, 13, 0.5f);
    // Sample 400 falls into the third call below. In the faulting case it overflows there, so the
    // fourth call covers the muted path and the one after reset covers recovery.
    in[400] = 1e30f;
    std::vector<float> out(in.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto model = vesh::CaptureModel::create(c.text, c.hostRate, 256, 1.0f, &error);
        ASSERT_TRUE(model) << error;
        // Only process runs inside the counted lambda; building the model and the messages
        // allocates and has to stay outside.
        const long allocations = vesh::test::countAllocations([&] {
            model->process(in.data(), out.data(), 256);
            model->process(in.data() + 256, out.data() + 256, 7);
            // 737 samples against a limit of 256 take three passes of 256, 256 and 225.
            model->process(in.data() + 263, out.data() + 263, static_cast<int>(in.size()) - 263);  // several passes
            model->process(in.data(), out.data(), 256);
        });
        EXPECT_EQ(allocations, 0) << "process";
        const long resetAllocations = vesh::test::countAllocations([&] { model->reset(); });
        EXPECT_EQ(resetAllocations, 0) << "reset";
        EXPECT_EQ(vesh::test::countAllocations([&] { model->process(in.data(), out.data(), 256); }), 0)
            << "process after reset";
    }
}

}  // namespace
