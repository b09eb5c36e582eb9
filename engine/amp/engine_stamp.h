#pragma once

#include <string>

namespace vesh {

// Names the engine build and processor capability that wrote a channel
// blob: "vesh.channel/1 commit=<id> cc=<compiler> arch=x86-64 simd=AVX2+FMA",
// with "(not on this CPU)" appended when the running processor lacks AVX2 or
// FMA. Empty for a build without a commit id: such a build keeps no channel
// cache, since it could not tell its own blobs from another build's.
std::string engineStamp();

// The stamp for a given commit id, compiler identity and processor answer;
// empty when commit is empty.
std::string composeEngineStamp(const std::string& commit, const std::string& compiler, bool cpuHasAvx2Fma);

// The commit id this build was given (VESH_ENGINE_COMMIT), or empty.
std::string engineCommit();

// The compiler that built the engine, e.g. "gcc-12.2.0".
std::string compilerIdentity();

}  // namespace vesh
