// The built OlvarenVesh.vst3 loaded through the host library, as a host
// loads it: the factory and its class records, the factory's lifetime, the
// exported symbols, a whole run and the latency path back to the host.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/vst3/host/host_message.h"
#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::Host;

namespace {

// This is the bundle in the build tree; the copy that an install makes is loaded by passing its
// own path to loadBundle().
const std::string kBundle = std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3";

// The id is copied in as 16 raw bytes, so comparing it with a factory record is a byte-for-byte
// check that no word or byte order can hide.
const FUID kProcessorBytes = [] {
    FUID f;
    const unsigned char b[16] = {0x83, 0x6E, 0x36, 0x7F, 0x1F, 0x7D, 0x41, 0x04,
                                 0x8F, 0xAC, 0x87, 0x80, 0x63, 0xFF, 0x10, 0x1A};
    std::memcpy(f.data, b, 16);
    return f;
}();
const FUID kControllerBytes = [] {
    FUID f;
    const unsigned char b[16] = {0x8C, 0x0B, 0xF3, 0x59, 0x62, 0x2B, 0x48, 0xEB,
                                 0xB6, 0x0D, 0x68, 0x0A, 0x66, 0x66, 0xB0, 0xFB};
    std::memcpy(f.data, b, 16);
    return f;
}();

// Run on both the built and the installed bundle, so the two must show the same records. An ASSERT
// in here leaves only this helper; the calling test goes on.
void expectRecords(const Module& module) {
    const FactoryRecord& f = module.factoryInfo();
    EXPECT_EQ(f.vendor, "OlvarenDSP");
    // rfind with position 0 can match only at the very start, so this is a prefix test, and the
    // failure message prints the whole string.
    EXPECT_EQ(f.url.rfind("https://", 0), 0u) << f.url;
    EXPECT_EQ(f.email.rfind("mailto:", 0), 0u) << f.email;
    EXPECT_EQ(f.flags, PFactoryInfo::kUnicode);

    struct Case {
        FUID cid;
        const char* category;
        const char* name;
        uint32 classFlags;
        const char* subCategories;
    };
    const Case cases[] = {
        {kProcessorBytes, "Audio Module Class", "OlvarenVesh", 1, "Fx|Distortion"},
        {kControllerBytes, "Component Controller Class", "OlvarenVeshController", 0, ""},
    };
    // Fatal, because the loop below indexes two entries of classes() without looking at the size
    // again.
    ASSERT_EQ(module.classes().size(), 2u);
    // The comparison is by position: the processor has to be class 0 and the controller class 1.
    for (size_t i = 0; i < 2; ++i) {
        const ClassRecord& r = module.classes()[i];
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.cid, c.cid);
        // This is the VST3 constant kManyInstances, meaning that a host may create as many objects
        // of the class as it likes.
        EXPECT_EQ(r.cardinality, 0x7FFFFFFF);
        EXPECT_EQ(r.category, c.category);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.classFlags, c.classFlags);
        EXPECT_EQ(r.subCategories, c.subCategories);
        // The class leaves its vendor empty; the factory's own record carries the name.
        EXPECT_EQ(r.vendor, "");
        EXPECT_EQ(r.version, "1.0.0.0");
        EXPECT_EQ(r.sdkVersion, "VST 3.8.0");
        EXPECT_TRUE(r.hasInfo2 && r.hasUnicodeInfo);
    }
}

// ASSERT cannot be used in a function that returns a value, so a failed load is only recorded here
// with its error text. Each caller must ASSERT on the pointer before using it.
std::unique_ptr<Module> loadBundle(const std::string& path = kBundle) {
    std::string error;
    auto module = Module::load(path, error);
    EXPECT_TRUE(module) << error;
    return module;
}

// As with loadBundle(), a failure is recorded and null comes back, so callers check the result.
// The instance uses code from the module, which therefore has to outlive it.
std::unique_ptr<PluginInstance> makeInstance(Module& module) {
    std::string error;
    auto instance = PluginInstance::create(module, kProcessorBytes, error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

// A decaying 196 Hz tone, the same on both input channels.
void fillInput(PluginInstance& p, int32 n, int64 start, double rate) {
    for (int32 i = 0; i < n; ++i) {
        // Time is counted from the absolute sample position, so successive blocks join without a
        // phase jump, and passing the same start again gives exactly the same block.
        const double t = static_cast<double>(start + i) / rate;
        // The envelope falls by a factor e each second: the peak is 0.3 at the start and about
        // 0.23 after a quarter of a second.
        const float v = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 196.0 * t) * std::exp(-t));
        p.input(0, 0)[i] = v;
        p.input(0, 1)[i] = v;
    }
}

// Ten times the log of the mean square equals twenty times the log of the RMS. The 1e-30 keeps
// silence off log10(0) and gives -300 dB instead. The vector must not be empty, since the sum is
// divided by its size.
double rmsDb(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return 10.0 * std::log10(sum / static_cast<double>(x.size()) + 1e-30);
}

}  // namespace

TEST(PluginModule, BuiltAndInstalledBundlesShowTheFactoryAndBothClasses) {
    auto built = loadBundle();
    ASSERT_TRUE(built);
    expectRecords(*built);
    EXPECT_TRUE(std::filesystem::is_directory(kBundle + "/Contents/Resources/models"));
    EXPECT_TRUE(std::filesystem::is_regular_file(kBundle + "/Contents/Resources/ir/mic_position/mics.json"));
    EXPECT_TRUE(std::filesystem::is_regular_file(kBundle + "/Contents/Resources/panels/demo/layout.json"));

    vesh::test::TempDir home;
    // HOME points into the temporary directory, so the install lands there and leaves the user's
    // own plugins alone. CMake puts DESTDIR in front of install paths, so it is emptied in case
    // the environment has one set.
    const auto run = vesh::test::runProgram(home, VESH_CMAKE_COMMAND, {"--install", VESH_BINARY_DIR},
                                            {{"HOME", home.path().string()}, {"DESTDIR", ""}});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(home / ".vst3"))
        if (entry.path().extension() == ".vst3") found.push_back(entry.path());
    // Exactly one bundle must be there. A missing .vst3 directory makes the iterator throw, which
    // also fails the test.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].filename(), "OlvarenVesh.vst3");
    auto installed = loadBundle(found[0].string());
    ASSERT_TRUE(installed);
    expectRecords(*installed);
    EXPECT_TRUE(std::filesystem::is_regular_file(found[0] / "Contents/Resources/ir/mic_position/mics.json"));
}

TEST(PluginModule, GetPluginFactorySharesOneFactoryUntilTheLastRelease) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the calls below reach
    // the same image and the same factory as the module. The handle holds its own reference on the
    // library and is given back with dlclose at the end.
    void* handle = dlopen(module->binaryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);

    // The module's own reference is the first; a second call adds one.
    IPluginFactory* second = getFactory();
    EXPECT_EQ(second, module->factory());
    // The module holds one reference and the second call another, so addRef makes three. The two
    // releases undo this test's share, leaving the module's one for releaseFactory() to drop to
    // zero. After that the old pointer must not be used.
    EXPECT_EQ(second->addRef(), 3u);
    EXPECT_EQ(second->release(), 2u);
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(module->releaseFactory(), 0u);

    // With the first factory gone, the entry point has to build another rather than return the
    // dead one. Its count starts again at one: addRef gives 2, then the releases give 1 and 0.
    IPluginFactory* fresh = getFactory();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->addRef(), 2u) << "a new factory starts with one reference";
    EXPECT_EQ(fresh->countClasses(), 2);
    EXPECT_EQ(fresh->release(), 1u);
    EXPECT_EQ(fresh->release(), 0u);
    // Closed last, since the factory's code must stay mapped until its final release has returned.
    dlclose(handle);
}

TEST(PluginModule, ExportsExactlyTheFiveEntryPoints) {
    vesh::test::TempDir dir;
    const std::string so = bundleBinaryPath(kBundle);
    // The dynamic symbol table is what a host can look up; --defined-only leaves out the symbols
    // the library imports.
    const auto run = vesh::test::runProgram(dir, "/usr/bin/nm", {"-D", "--defined-only", "--format=just-symbols", so});
    // 127 is the shell's customary status for a command that was not found, so a machine without
    // nm skips the test instead of failing it.
    if (run.status == 127) GTEST_SKIP() << "nm is not installed";
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> symbols;
    size_t at = 0;
    // Splits the output at newlines. With "A\nB" the first pass takes A and moves to 2, the second
    // finds no newline, takes B and jumps to the end, so a last line without a newline still
    // counts.
    while (at < run.out.size()) {
        const size_t end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) symbols.insert(line);
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    // Comparing whole sets catches a symbol too many as well as one missing.
    EXPECT_EQ(symbols, (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll", "ModuleEntry", "ModuleExit"}));
}

TEST(PluginModule, PlaysAtBothRatesRestoresItsStateAndClosesBothObjects) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    // One loaded module serves both rates, with new instances for each, so nothing set at 44.1 kHz
    // carries over to 48 kHz.
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        auto p = makeInstance(*module);
        ASSERT_TRUE(p);
        std::string error;
        ASSERT_TRUE(p->prepare(rate, 256, error)) << error;
        // Gate on and Output Level +12 dB, as an editor would set them.
        p->handler().performEdit(201, 1.0);
        p->handler().performEdit(900, 0.75);
        double differs = 0.0;
        bool finite = true;
        // A quarter of a second, rounded up to whole blocks: 44 blocks at 44.1 kHz and 47 at 48
        // kHz.
        for (int64 pos = 0; pos < static_cast<int64>(rate / 4); pos += 256) {
            fillInput(*p, 256, pos, rate);
            ASSERT_EQ(p->process(256), kResultOk);
            for (int32 i = 0; i < 256; ++i) {
                for (int32 c = 0; c < 2; ++c) {
                    finite = finite && std::isfinite(p->output(0, c)[i]);
                    // std::max keeps its first argument when the second is NaN, so a NaN sample
                    // would leave this figure untouched. That is why finiteness is tracked on its
                    // own.
                    differs = std::max(differs, std::fabs(static_cast<double>(p->output(0, c)[i]) - p->input(0, c)[i]));
                }
            }
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(differs, 0.01) << "the amp changes the signal";

        std::vector<char> saved, again, defaults;
        ASSERT_TRUE(p->saveState(saved, error)) << error;
        auto second = makeInstance(*module);
        ASSERT_TRUE(second);
        // The second instance's defaults are saved before the restore. Were they equal to the
        // first instance's state, the round trip below would pass without restoring anything.
        ASSERT_TRUE(second->saveState(defaults, error)) << error;
        EXPECT_NE(defaults, saved) << "the edits are part of the state";
        ASSERT_TRUE(second->restoreState(saved, error)) << error;
        ASSERT_TRUE(second->saveState(again, error)) << error;
        // The second instance was never prepared, so saving and restoring must work without a
        // prepare() call.
        EXPECT_EQ(again, saved);

        // Both instances are closed while the module is still loaded, and each must report 0 for
        // its component and its controller.
        for (PluginInstance* instance : {p.get(), second.get()}) {
            const auto report = instance->close();
            EXPECT_EQ(report.component, 0u);
            EXPECT_EQ(report.controller, 0u);
        }
    }
}

TEST(PluginModule, ControllerEditsReachTheNextBlock) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    auto p = makeInstance(*module);
    ASSERT_TRUE(p);
    std::string error;
    ASSERT_TRUE(p->prepare(48000.0, 512, error)) << error;
    // The default cabinet is built on the background worker and joins when
    // it is ready; without it the output is steady from the first blocks.
    p->handler().performEdit(400, 0.0);
    // Measures the left output only. The caller picks the position, so two calls with the same one
    // differ only in what the plugin does to the signal.
    auto blockRms = [&](int64 pos) {
        fillInput(*p, 512, pos, 48000.0);
        EXPECT_EQ(p->process(512), kResultOk);
        return rmsDb(std::vector<float>(p->output(0, 0), p->output(0, 0) + 512));
    };
    // Eight blocks, at positions 0 to 3584, let the processing settle; the measured block at 4096
    // then follows on without a gap.
    for (int64 pos = 0; pos < 4096; pos += 512) blockRms(pos);
    // The same input once more, unchanged and then with Output Level at -24 dB
    // performed by the controller; the ramp ends within the first block.
    const double before = blockRms(4096);
    p->handler().performEdit(900, 0.0);
    // This block holds the gain ramp, so its level is thrown away.
    blockRms(4096);
    const double after = blockRms(4096);
    // The first reading was taken at the default Output Level, so a fall of 24 dB also shows that
    // the default is 0 dB.
    EXPECT_NEAR(after - before, -24.0, 0.1);
}

TEST(PluginModule, LatencyReportMakesTheHostReadTheLatencyAgain) {
    auto module = loadBundle();
    ASSERT_TRUE(module);
    auto p = makeInstance(*module);
    ASSERT_TRUE(p);
    ParameterInfo info{};
    IEditController* ctrl = p->controller();
    const int32 count = ctrl->getParameterCount();
    ASSERT_GT(count, 0);
    ASSERT_EQ(ctrl->getParameterInfo(count - 1, info), kResultOk);
    EXPECT_EQ(info.id, 103u) << "registered last";
    EXPECT_EQ(info.flags, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden);

    std::string error;
    ASSERT_TRUE(p->prepare(48000.0, 128, error)) << error;
    // prepare() reads the latency once, which is the base for the second read expected below.
    EXPECT_EQ(p->latencyReads(), 1);
    // Drops the calls recorded so far, so that exactly one can be expected after the parameter
    // change.
    p->handler().clear();
    // What the host does with the processor's output point on 103.
    ASSERT_EQ(ctrl->setParamNormalized(103, 1.0 / 64.0), kResultOk);
    ASSERT_EQ(p->handler().calls().size(), 1u);
    EXPECT_EQ(p->handler().calls()[0].kind, HandlerCall::kRestartComponent);
    // 8 is the value of kLatencyChanged in the VST3 interface, written as a number so that the
    // value sent to the host is itself checked.
    EXPECT_EQ(p->handler().calls()[0].flags, 8);
    EXPECT_EQ(p->latencyReads(), 2);
    // The host's figure must come from getLatencySamples(); the value sent on 103 only sets off
    // the reading.
    EXPECT_EQ(p->latencySamples(), p->processor()->getLatencySamples());
}

TEST(PluginModule, ACaptureThatNeedsTheBridgeRestartsTheHostWithTheNewLatency) {
    vesh::test::TempDir dir;
    // A small valid capture: three weights for a receptive field of three and no bias. Its 48 kHz
    // rate differs from the 44.1 kHz the plugin is prepared at.
    const std::string capture = dir.write("tap.nam", R"({"version": "0.5.4", "architecture": "Linear",
        "sample_rate": 48000, "config": {"receptive_field": 3, "bias": false}, "weights": [0.5, 0.25, 0.125]})")
                                    .string();
    auto module = loadBundle();
    ASSERT_TRUE(module);
    auto p = makeInstance(*module);
    ASSERT_TRUE(p);
    std::string error;
    ASSERT_TRUE(p->prepare(44100.0, 256, error)) << error;
    const uint32 before = p->latencySamples();
    const int32 readsBefore = p->latencyReads();

    // The two messages the controller sends when a capture is loaded.
    FUnknownPtr<IConnectionPoint> processor(p->component());
    ASSERT_TRUE(processor);
    // A negative slot leaves the attribute out, as the order message has none. owned() takes over
    // the reference that new creates, so the message is freed when the lambda returns.
    auto send = [&](const char* id, const std::string& json, int64 slot) {
        IPtr<HostMessage> m = owned(new HostMessage());
        m->setMessageID(id);
        if (slot >= 0) m->getAttributes()->setInt("slot", slot);
        m->getAttributes()->setBinary("json", json.data(), static_cast<uint32>(json.size()));
        return processor->notify(m);
    };
    // The path is pasted into the JSON unescaped, so it must hold no quote or backslash.
    ASSERT_EQ(send("VeshChainSlot", R"({"path":")" + capture + R"(","sample_rate":48000})", 0), kResultOk);
    ASSERT_EQ(send("VeshChainOrder", "[0]", -1), kResultOk);

    // Cleared so that only a restart from here on can end the wait below.
    p->handler().clear();
    auto restarted = [&] {
        for (const HandlerCall& c : p->handler().calls())
            if (c.kind == HandlerCall::kRestartComponent && c.flags == kLatencyChanged) return true;
        return false;
    };
    // The capture loads on the background worker; the audio thread then
    // reports the new sum on 103 and the host delivers it.
    int64 pos = 0;
    // Blocks must keep running while the worker loads, since the report comes out of process().
    // With at least 1 ms of sleep per block, the loop allows the load two seconds or more before
    // giving up.
    for (int i = 0; i < 2000 && !restarted(); ++i, pos += 256) {
        fillInput(*p, 256, pos, 44100.0);
        ASSERT_EQ(p->process(256), kResultOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(restarted());
    EXPECT_GT(p->latencyReads(), readsBefore);
    EXPECT_GT(p->latencySamples(), before) << "a 48 kHz capture at 44.1 kHz runs through the bridge";
    EXPECT_EQ(p->latencySamples(), p->processor()->getLatencySamples());
}
