/*
 * Checks which convolver the factory builds, given the impulse response, the caller's flag, the
 * CPU and an environment variable. The result is told apart by its dynamic type. The environment
 * belongs to the whole process, so the test that changes it clears it first and again on leaving.
 */
#include "dsp/conv/make_convolver.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/conv/cpu_support.h"
#include "dsp/conv/fast_convolver.h"
#include "dsp/conv/std_convolver.h"

namespace {

using vesh::dsp::makeConvolver;
using vesh::dsp::cab_detail::FastConvolver;
using vesh::dsp::cab_detail::StdConvolver;

constexpr const char* kVariable = "VESH_DISABLE_FAST_CONVOLVER";

// Restores the variable's absence after a test that sets it.
struct UnsetOnExit {
    ~UnsetOnExit() { unsetenv(kVariable); }
};

// A null pointer is neither fast nor std, so a missing convolver fails one of the two checks
// whichever kind is expected.
bool isFast(const vesh::dsp::CabConvolver* c) { return dynamic_cast<const FastConvolver*>(c) != nullptr; }
bool isStd(const vesh::dsp::CabConvolver* c) { return dynamic_cast<const StdConvolver*>(c) != nullptr; }

TEST(MakeConvolver, EmptyIrGivesNoConvolver) {
    EXPECT_EQ(makeConvolver({}, true), nullptr);
    EXPECT_EQ(makeConvolver({}, false), nullptr);
}

TEST(MakeConvolver, GivesStdUnlessFastIsAskedForAndAllowed) {
    UnsetOnExit restore;
    unsetenv(kVariable);
    const std::vector<double> ir(300, 0.01);
    EXPECT_TRUE(isStd(makeConvolver(ir, false).get()));

    struct Case {
        const char* value;  // null: variable absent
        bool fast;
    };
    const bool cpu = vesh::dsp::cpuSupportsFastConvolver();
    // Presence alone turns the fast one off, even as "" or "0". The last row repeats the first to
    // show that unsetting brings it back.
    const Case cases[] = {{nullptr, cpu}, {"", false}, {"0", false}, {"1", false}, {nullptr, cpu}};
    // One after another in the same process: the variable is read per call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) setenv(kVariable, c.value, 1);
        else unsetenv(kVariable);
        auto conv = makeConvolver(ir, true);
        EXPECT_EQ(isFast(conv.get()), c.fast);
        EXPECT_EQ(isStd(conv.get()), !c.fast);
    }
}

}  // namespace
