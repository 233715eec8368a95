// wexal-product-margins: the rounding margin and the time of the transform
// products at the long lengths, taken whole and in parts, side by side.
//
// For each transform length 2^from .. 2^to doubles, each way of taking the
// product (whole: every product of whole radix-10000 digits; parts: one
// operand split into digits of radix 100, two products joined; halves: a
// cyclic and a negacyclic product of half the length, unchecked, the
// largest distance of either's coefficients) and each
// kind of operand (every balanced digit -5000, balanced digits alternating
// 4999 and -5000, all nines, random digits with several seeds), it prints
// the largest distance of a product's and a square's coefficient from its
// integer, with, taken whole, that of the square root's cyclic square of
// the same operand (BigResidualSquare at half the length, whose
// coefficients are as large), and the median wall milliseconds of a product of random
// operands over the rounds, the three ways in turn.
//
// Usage: wexal-product-margins [--from P] [--to P] [--threads T] [--rounds K] [--seeds S]
//                              [--kernel scalar|avx2|avx512]  (default: the best this CPU runs)
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "exec/KernelLevel.h"
#include "exec/ThreadTeam.h"
#include "fft/fft.h"

namespace {

using namespace wexal;

constexpr int R = 10000;

struct Buffers {
    explicit Buffers(int nfft)
        : index(size_t(FftTables::ScratchItch(nfft)), 0),
          table(size_t(FftTables::TableItch(nfft))),
          tables(nfft, index.data(), table.data()),
          D1(size_t(nfft) + 2), D2(size_t(nfft) + 2), D3(size_t(nfft) + 2),
          x(size_t(BigWords(nfft / 2 + 2))), y(x.size()), out(x.size()) {}
    std::vector<int32_t> index;
    std::vector<double> table;
    FftTables tables;
    std::vector<double> D1, D2, D3;
    std::vector<BigWord> x, y, out;
};

enum class Kind { kBalanced, kAlternating, kNines, kRandom };
const char* KindName(Kind k) {
    switch (k) {
        case Kind::kBalanced: return "balanced -5000";
        case Kind::kAlternating: return "alternating";
        case Kind::kNines: return "nines";
        case Kind::kRandom: return "random";
    }
    return "";
}

void Fill(Kind kind, int n, std::mt19937_64& rng, BigWord* x) {
    SetBigSign(x, 1);
    SetBigExponent(x, 0);
    BigWord* digit = x + kFirstDigitWord;
    for (int k = 0; k < n; ++k) {
        int d = 0;
        switch (kind) {
            case Kind::kBalanced: d = k == n - 1 ? 5000 : 4999; break;
            case Kind::kAlternating: d = k % 2 ? 5000 : 4998; break;
            case Kind::kNines: d = 9999; break;
            case Kind::kRandom: d = int32_t(rng() % R); break;
        }
        digit[k] = BigWord(d);
    }
    if (digit[0] == 0) digit[0] = 1;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    int from = 20, to = 26, threads = 2, rounds = 3, seeds = 3;
    KernelLevel level = BestKernelLevel();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (a == "--kernel") {
            bool known = false;
            for (KernelLevel k : kKernelLevels) {
                if (argv[i + 1] == std::string(KernelLevelName(k)) && KernelLevelSupported(k)) {
                    level = k;
                    known = true;
                }
            }
            if (!known) {
                std::fprintf(stderr, "wexal-product-margins: no kernel level %s here\n", argv[i + 1]);
                return 2;
            }
        } else if (a == "--from") from = v;
        else if (a == "--to") to = v;
        else if (a == "--threads") threads = v;
        else if (a == "--rounds") rounds = v;
        else if (a == "--seeds") seeds = v;
        else {
            std::fprintf(stderr, "wexal-product-margins: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    ThreadTeam team(threads);
    std::printf("kernel %s, %d threads; times are medians of %d rounds, whole and parts in turn\n",
                KernelLevelName(level), threads, rounds);
    std::printf("%-6s %-6s %-15s %12s %12s %12s\n", "nfft", "way", "operands", "product", "square",
                "cyclic sq");
    for (int p = from; p <= to; ++p) {
        const int nfft = 1 << p;
        const int n = nfft / 2 + 1;
        Buffers b(nfft);
        ProductContext ctx;
        ctx.fft = FftWorkspace{&b.tables, threads > 1 ? &team : nullptr, level};
        ctx.fftArray1 = b.D1.data();
        ctx.fftArray2 = b.D2.data();
        ctx.fftArray3 = b.D3.data();
        std::vector<double> times[3];
        // The way of taking the products: whole, in parts, or from halves.
        auto take = [&](int way) {
            ctx.largestWholeNfft = way == 1 ? 1 : INT_MAX;
            ctx.arrayDoubles = way == 2 ? ProductContext::ArrayDoubles(nfft / 2) : 0;
        };
        for (int way = 0; way < 3; ++way) {
            take(way);
            const char* wayName = way == 0 ? "whole" : way == 1 ? "parts" : "halves";
            for (Kind kind : {Kind::kBalanced, Kind::kAlternating, Kind::kNines, Kind::kRandom}) {
                double product = 0, square = 0, cyclic = 0;
                const int tries = kind == Kind::kRandom ? seeds : 1;
                for (int s = 0; s < tries; ++s) {
                    std::mt19937_64 rng(uint64_t(s) + 1);
                    Fill(kind, n, rng, b.x.data());
                    Fill(kind, n, rng, b.y.data());
                    ctx.maxRoundingError = 0;
                    BigProduct(n, R, b.x.data(), b.y.data(), b.out.data(), nfft, b.D1.data(),
                               b.D2.data(), ctx);
                    product = std::max(product, ctx.maxRoundingError);
                    ctx.maxRoundingError = 0;
                    BigSquare(n, R, b.x.data(), b.out.data(), nfft, b.D1.data(), ctx);
                    square = std::max(square, ctx.maxRoundingError);
                    if (way == 0) {
                        // q = x: no residual settles, but the gather measures first.
                        ctx.maxRoundingError = 0;
                        BigResidualSquare(n, R, b.x.data(), n, b.x.data(), n, b.out.data(),
                                          nfft / 2, b.D1.data(), false, ctx);
                        cyclic = std::max(cyclic, ctx.maxRoundingError);
                    }
                }
                if (way == 0) {
                    std::printf("2^%-4d %-6s %-15s %12.3g %12.3g %12.3g\n", p, wayName,
                                KindName(kind), product, square, cyclic);
                } else {
                    std::printf("2^%-4d %-6s %-15s %12.3g %12.3g %12s\n", p, wayName,
                                KindName(kind), product, square, "-");
                }
                std::fflush(stdout);
            }
        }
        // The time of a product of random operands, whole and parts in turn.
        std::mt19937_64 rng(7);
        Fill(Kind::kRandom, n, rng, b.x.data());
        Fill(Kind::kRandom, n, rng, b.y.data());
        for (int r = 0; r < rounds; ++r) {
            for (int way = 0; way < 3; ++way) {
                take(way);
                const auto start = std::chrono::steady_clock::now();
                BigProduct(n, R, b.x.data(), b.y.data(), b.out.data(), nfft, b.D1.data(),
                           b.D2.data(), ctx);
                times[way].push_back(Milliseconds(std::chrono::steady_clock::now() - start));
            }
        }
        for (auto& t : times) std::sort(t.begin(), t.end());
        const double whole = times[0][times[0].size() / 2], parts = times[1][times[1].size() / 2];
        const double halves = times[2][times[2].size() / 2];
        std::printf("2^%-4d product of random operands: whole %.0f ms, parts %.0f ms (%.2fx), "
                    "halves %.0f ms (%.2fx); arrays %.0f MiB each\n",
                    p, whole, parts, parts / whole, halves, halves / whole,
                    double(nfft + 2) * 8 / (1 << 20));
        std::fflush(stdout);
    }
    return 0;
}
