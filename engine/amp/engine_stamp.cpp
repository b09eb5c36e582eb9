/*
 * Builds the text that tells one engine build's channel blobs from another's. engineStamp gathers
 * the commit, the compiler and a processor check made at run time, and composeEngineStamp joins
 * them without reading any global state, so its result depends only on its arguments and the blob
 * version.
 */
#include "engine/amp/engine_stamp.h"

#include "engine/amp/channel_blob.h"
#include "sdk/nam/dense_kernel.h"

// The build passes the source revision to this file alone, so a new commit
// recompiles one file.
#ifndef VESH_ENGINE_COMMIT
#define VESH_ENGINE_COMMIT ""
#endif

// The # operator does not expand its argument, so VESH_STR first turns __GNUC__ into its number,
// say 12, and VESH_STR2 then quotes it.
#define VESH_STR2(x) #x
#define VESH_STR(x) VESH_STR2(x)

namespace vesh {

std::string engineCommit() { return VESH_ENGINE_COMMIT; }

std::string compilerIdentity() {
#if defined(__clang__)
    return "clang-" VESH_STR(__clang_major__) "." VESH_STR(__clang_minor__) "." VESH_STR(__clang_patchlevel__);
#elif defined(__GNUC__)
    return "gcc-" VESH_STR(__GNUC__) "." VESH_STR(__GNUC_MINOR__) "." VESH_STR(__GNUC_PATCHLEVEL__);
#else
    return "unknown";
#endif
}

std::string composeEngineStamp(const std::string& commit, const std::string& compiler, bool cpuOk) {
    if (commit.empty()) return {};
    std::string stamp = "vesh.channel/" + std::to_string(kChannelBlobVersion) + " commit=" + commit +
                        " cc=" + compiler + " arch=x86-64 simd=AVX2+FMA";
    if (!cpuOk) stamp += "(not on this CPU)";
    return stamp;
}

std::string engineStamp() {
    return composeEngineStamp(engineCommit(), compilerIdentity(), nam::kernel::cpuHasAvx2Fma());
}

}  // namespace vesh
