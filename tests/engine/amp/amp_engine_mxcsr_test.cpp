#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "tests/engine/amp/amp_engine_test_models.h"

namespace {

// Restores the test program's own MXCSR word whatever a case leaves behind.
class MxcsrGuard {
public:
    MxcsrGuard() : saved_(_mm_getcsr()) {}
    ~MxcsrGuard() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

TEST(AmpEngineMxcsr, ProcessFlushesDenormalsInsideAndGivesTheCallerItsWordBack) {
    constexpr std::uint32_t kFtzDaz = 0x8040;
    // Default; FTZ and DAZ already on; round toward zero with all masks.
    const std::uint32_t words[] = {0x1F80, 0x9FC0, 0x7F80};
    const float denormal = 1e-39f;
    for (std::uint32_t word : words) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        MxcsrGuard guard;
        // Pass-through multiplies the input by the gain in the engine's mode.
        auto engine = vesh::createAmpEngine();
        engine->prepare(7999, 64);
        std::vector<float> buffer(16, denormal);
        _mm_setcsr(word);
        engine->process(buffer.data(), buffer.data(), 16);
        const std::uint32_t after = _mm_getcsr();
        _mm_setcsr(0x1F80);
        EXPECT_EQ(after, word);
        EXPECT_EQ(vesh::engineLastMxcsr(*engine), word | kFtzDaz);
        for (float y : buffer) EXPECT_EQ(y, 0.0f) << "a denormal input is read as zero";
    }

    MxcsrGuard guard;
    _mm_setcsr(0x1F80);
    volatile float tiny = denormal;
    volatile float one = 1.0f;
    EXPECT_NE(tiny * one, 0.0f) << "outside process the caller's mode keeps denormals";
}

}  // namespace
