/*
 * Checks that guardedCall and guardedValue hand a normal result through and turn any thrown type,
 * even a plain int, into kInternalError or the given fallback: 7 when the function throws, 3 when
 * it returns 3.
 */
#include "plugin/core/vst_boundary.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using namespace Steinberg;

TEST(VstBoundary, ExceptionsBecomeInternalError) {
    EXPECT_EQ(OlvarenVesh::guardedCall([]() -> tresult { return kResultFalse; }), kResultFalse);
    EXPECT_EQ(OlvarenVesh::guardedCall([]() -> tresult { throw std::runtime_error("x"); }), kInternalError);
    EXPECT_EQ(OlvarenVesh::guardedCall([]() -> tresult { throw 5; }), kInternalError);
    EXPECT_EQ(OlvarenVesh::guardedValue(7u, []() -> unsigned { throw std::bad_alloc(); }), 7u);
    EXPECT_EQ(OlvarenVesh::guardedValue(7u, []() -> unsigned { return 3u; }), 3u);
}

}  // namespace
