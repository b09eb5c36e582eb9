/*
 * Checks that the guard turns on both flush flags in the SSE control word for its scope and puts
 * the caller's word back afterwards. A multiplication with a subnormal result shows the effect on
 * real arithmetic.
 */
#include "dsp/support/denormal_guard.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace {

constexpr std::uint32_t kFlags = vesh::dsp::DenormalGuard::kFlushToZero | vesh::dsp::DenormalGuard::kDenormalsAreZero;

// A product whose exact result is subnormal; volatile keeps it at run time.
float subnormalProduct() {
    volatile float tiny = std::numeric_limits<float>::min();
    volatile float half = 0.5f;
    return tiny * half;
}

TEST(DenormalGuard, FlushesInsideAndRestoresTheCallersWord) {
    struct Case {
        const char* name;
        std::uint32_t callerFlags;
    };
    const Case cases[] = {{"plain caller", 0u}, {"caller already flushing", kFlags}};
    const std::uint32_t original = _mm_getcsr();
    for (const auto& c : cases) {
        // Both flags are cleared before the case's own are added, so the outcome does not depend
        // on how the test runner set them.
        const std::uint32_t caller = (original & ~kFlags) | c.callerFlags;
        _mm_setcsr(caller);
        {
            vesh::dsp::DenormalGuard guard;
            EXPECT_EQ(_mm_getcsr() & kFlags, kFlags) << c.name;
            EXPECT_EQ(guard.word(), caller | kFlags) << c.name;
            EXPECT_EQ(_mm_getcsr(), guard.word()) << c.name;
            EXPECT_EQ(subnormalProduct(), 0.0f) << c.name;
        }
        EXPECT_EQ(_mm_getcsr(), caller) << c.name;
    }
    _mm_setcsr(original);
    // With the original word back the product survives, which shows that the zero above came from
    // the guard.
    EXPECT_NE(subnormalProduct(), 0.0f);
}

}  // namespace
