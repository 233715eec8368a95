// The cost of checking a run's digits: SHA-256 of the pi.dat bytes of a
// setting as the run hashes them, and the in-memory layout plus hash that
// each stress loop does. Compare with the run's own time at that setting.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/DigitDigests.h"
#include "core/core.h"

namespace {

// The decimal text of a result of setting index with random digits: the
// hash costs the same for any digits.
std::string RandomResultText(int index) {
    std::mt19937_64 rng(index);
    std::string text = "3.";
    for (int k = 0; k < wexal::SettingDecimalDigits(index); ++k)
        text.push_back(static_cast<char>('0' + rng() % 10));
    return text + "e0";
}

// SHA-256 of the pi.dat bytes, in the pieces in which they are written.
void BM_PiDatSha256(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    std::string piDat;
    wexal::LayOutDigitText(RandomResultText(index),
                           [&](std::string_view bytes) { piDat.append(bytes); });
    for (auto _ : state) {
        wexal::detail::Sha256 hash;
        for (size_t start = 0; start < piDat.size(); start += size_t{5} << 20)
            hash.Update(std::string_view(piDat).substr(start, size_t{5} << 20));
        benchmark::DoNotOptimize(hash.HexDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(piDat.size()));
}
BENCHMARK(BM_PiDatSha256)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);

// The layout of the text into pi.dat's bytes and their hash, in memory.
void BM_LayOutAndHash(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const std::string text = RandomResultText(index);
    for (auto _ : state) {
        wexal::detail::Sha256 hash;
        wexal::LayOutDigitText(text, [&](std::string_view bytes) { hash.Update(bytes); });
        benchmark::DoNotOptimize(hash.HexDigest());
    }
}
BENCHMARK(BM_LayOutAndHash)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
