/*
 * Checks the text that identifies an engine build by its commit, compiler and processor support.
 * One test feeds fixed parts to the composing function, and the others compare the running build
 * with its own macros and commit.
 */
#include <string>

#include <gtest/gtest.h>

#include "sdk/nam/dense_kernel.h"
#include "engine/amp/engine_stamp.h"

namespace vesh {
namespace {

TEST(EngineStamp, ComposesBuildAndProcessor) {
    struct Case {
        std::string commit;
        bool cpu;
        std::string stamp;
    };
    const Case cases[] = {
        {"1a2b3c", true, "vesh.channel/1 commit=1a2b3c cc=gcc-12.2.0 arch=x86-64 simd=AVX2+FMA"},
        {"1a2b3c", false, "vesh.channel/1 commit=1a2b3c cc=gcc-12.2.0 arch=x86-64 simd=AVX2+FMA(not on this CPU)"},
        {"", true, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(composeEngineStamp(c.commit, "gcc-12.2.0", c.cpu), c.stamp);
}

TEST(EngineStamp, NamesTheCompilerThatBuiltIt) {
    const std::string cc = compilerIdentity();
#if defined(__clang__)
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(cc.rfind("clang-", 0), 0u) << cc;
#else
    EXPECT_EQ(cc, "gcc-" + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
                      std::to_string(__GNUC_PATCHLEVEL__));
#endif
}

TEST(EngineStamp, ThisBuildsStamp) {
    const std::string commit = engineCommit();
    if (commit.empty()) {
        EXPECT_EQ(engineStamp(), "");
        GTEST_SKIP() << "built without VESH_ENGINE_COMMIT: no stamp";
    }
    EXPECT_EQ(engineStamp(), composeEngineStamp(commit, compilerIdentity(), nam::kernel::cpuHasAvx2Fma()));
    // The spaces on both sides make sure the commit stands as a whole field, not as part of a
    // longer one.
    EXPECT_NE(engineStamp().find(" commit=" + commit + " "), std::string::npos);
}

}  // namespace
}  // namespace vesh
