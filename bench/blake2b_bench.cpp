// BLAKE2b-512 throughput: our implementation beside libsodium's
// crypto_generichash (64-byte digest, no key) on the same inputs.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdint>
#include <vector>

#include "plugin/amp/package/blake2b.h"

namespace {

// Byte i is (i * 131 + 7) mod 256, so the data starts 7, 138, 13 and repeats after 256 bytes. It
// depends on the length alone, which gives both benchmarks identical bytes for the same argument.
std::vector<uint8_t> input(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    return bytes;
}

void BM_Blake2b512_Ours(benchmark::State& state) {
    const auto data = input(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto hex = OlvarenVesh::veshamp::blake2b512Hex(data.data(), data.size());
        benchmark::DoNotOptimize(hex);
    }
    // Counts input bytes only, not the hex text, so the reported rate is hashed bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Blake2b512_Libsodium(benchmark::State& state) {
    // sodium_init returns 1 when the library is already initialised, as on repeated calls of this
    // function, so only a negative result is a failure.
    if (sodium_init() < 0) {
        state.SkipWithError("sodium_init failed");
        return;
    }
    const auto data = input(static_cast<size_t>(state.range(0)));
    unsigned char digest[64];
    // Two hex digits for each of the 64 digest bytes, plus the terminating zero that
    // sodium_bin2hex writes.
    char hex[129];
    for (auto _ : state) {
        crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
        // Same output form as ours, so both columns pay for the hex text.
        sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// BLAKE2b compresses 128-byte blocks: 64 bytes fit in one, so fixed per-call costs and the hex
// text weigh most there, while 1 << 20 bytes take 8192 blocks and show the compression speed.
BENCHMARK(BM_Blake2b512_Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Blake2b512_Libsodium)->Arg(64)->Arg(4096)->Arg(1 << 20);

BENCHMARK_MAIN();
