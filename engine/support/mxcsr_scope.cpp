/*
 * ORs both denormal bits into the current MXCSR word, so rounding mode and exception masks carry
 * over.
 */
#include "engine/support/mxcsr_scope.h"

#include <xmmintrin.h>

namespace vesh {

FlushDenormalsScope::FlushDenormalsScope()
    : saved_(_mm_getcsr()), active_(saved_ | kMxcsrFlushToZero | kMxcsrDenormalsAreZero) {
    _mm_setcsr(active_);
}

FlushDenormalsScope::~FlushDenormalsScope() { _mm_setcsr(saved_); }

}  // namespace vesh
