// The bytes the operations count into a MemoryTraffic (exec/MemoryTraffic.h)
// against counts made by hand from the rule (a pass counts the bytes it
// reads and writes; a digit is 2 bytes, a double 8) and from the passes
// each stage of a product takes: single operations, products on the three
// ways they run (the permuting transforms, each stage a pass of its own,
// the fused middle) in two passes over memory, and BigMul (a whole run's
// tally is tested with the run, tests/core/RunTrafficTest.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"
#include "exec/MemoryTraffic.h"
#include "tests/bignum/ProductSupport.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int kRadix = 10000;

// A positive number of len digits, exponent 0, leading with lead, the
// other digits random below radix/2 (so that two of them add without a
// carry out of the front).
WordVector Number(int len, int lead, uint64_t seed) {
    std::mt19937_64 rng(seed);
    WordVector x(size_t(BigWords(len)));
    SetBigSign(x.data(), 1);
    SetBigExponent(x.data(), 0);
    x[kFirstDigitWord] = BigWord(lead);
    for (int k = 1; k < len; ++k)
        x[size_t(kFirstDigitWord + k)] = BigWord(1 + rng() % (kRadix / 2 - 1));
    return x;
}

// The bytes of each kind that body counts.
MemoryTraffic Counted(const std::function<void()>& body) {
    MemoryTraffic t;
    const CountedTraffic counted(&t);
    body();
    return t;
}

// Bytes read and written of one kind.
struct Bytes {
    TrafficKind kind;
    int64_t read;
    int64_t written;
};

void ExpectTraffic(const MemoryTraffic& t, const std::vector<Bytes>& expected) {
    MemoryTraffic want;
    for (const Bytes& b : expected) {
        want.read[int(b.kind)] += b.read;
        want.written[int(b.kind)] += b.written;
    }
    for (int k = 0; k < kTrafficKinds; ++k) {
        SCOPED_TRACE(TrafficKindName(TrafficKind(k)));
        EXPECT_EQ(t.read[k], want.read[k]);
        EXPECT_EQ(t.written[k], want.written[k]);
    }
}

// Each number operation on 1000 digits (2000 bytes, 2008 with the sign and
// exponent words), by hand.
TEST(Traffic, EachOperationCountsItsPasses) {
    constexpr int len = 1000;
    const WordVector x = Number(len, 3, 1);
    const WordVector y = Number(len, 2, 2);
    WordVector small = Number(len, 5, 3);
    SetBigExponent(small.data(), -10);
    WordVector out(x.size());
    Doubles D(size_t(ProductContext::ArrayDoubles(1024)));
    struct Case {
        std::string name;
        std::function<void()> op;
        std::vector<Bytes> bytes;
    };
    const std::vector<Case> cases = {
        // x and y read, the sum written.
        {"add", [&] { BigAdd(len, kRadix, x.data(), y.data(), out.data()); },
         {{TrafficKind::kAdditions, 4000, 2000}}},
        // x read, y shifted by 10 places read from its 11th, the difference
        // written; its first digit read for leading zeros.
        {"sub", [&] { BigSub(len, kRadix, x.data(), small.data(), out.data()); },
         {{TrafficKind::kAdditions, 2000 + 1980 + 2, 2000}}},
        // The same exponents: both read up to their first difference (the
        // first digit), then as above.
        {"sub equal exponents", [&] { BigSub(len, kRadix, x.data(), y.data(), out.data()); },
         {{TrafficKind::kAdditions, 4 + 4000 + 2, 2000}}},
        {"halve", [&] { BigHalve(len, kRadix, x.data(), out.data()); },
         {{TrafficKind::kScalars, 2000, 2000}}},
        {"multiply", [&] { BigMulInt(len, kRadix, x.data(), 3, out.data()); },
         {{TrafficKind::kScalars, 2000, 2000}}},
        // The first quotient digit apart, the other 999 in one pass.
        {"divide", [&] { BigDivInt(len, kRadix, x.data(), 7, out.data()); },
         {{TrafficKind::kScalars, 1998, 1998}}},
        {"copy", [&] { BigCopy(len, x.data(), out.data()); }, {{TrafficKind::kCopies, 2008, 2008}}},
        {"copy onto itself", [&] { BigCopy(len, out.data(), out.data()); }, {}},
        {"round", [&] { BigRound(len, kRadix, 600, out.data()); },
         {{TrafficKind::kCopies, 0, 800}}},
        {"zero", [&] { BigZero(len, kRadix, out.data()); }, {{TrafficKind::kCopies, 0, 2008}}},
        {"one", [&] { BigOne(len, kRadix, out.data()); }, {{TrafficKind::kCopies, 0, 2000}}},
        // 513 digits read, the 1024 doubles of the transform data written.
        {"spread", [&] { BigToFftArray(len, kRadix, 1024, 0, x.data(), D.data()); },
         {{TrafficKind::kSpreads, 1026, 8192}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTraffic(Counted(c.op), c.bytes);
    }
    // Nothing is counted where no tally is set: not even into a tally set
    // outside the scope that unsets it.
    const MemoryTraffic outer = Counted([&] {
        const CountedTraffic none(nullptr);
        BigAdd(len, kRadix, x.data(), y.data(), out.data());
    });
    EXPECT_EQ(outer.Total(), 0);
}

// The gather of a square of 513 digits into 1000: the coefficients of the
// 1000 places read, every digit written.
TEST(Traffic, TheGatherReadsThePlacesItMakes) {
    constexpr int len = 1000;
    constexpr int nfft = 1024;
    const WordVector x = Number(len, 3, 4);
    WordVector out(x.size());
    Workspace ws(nfft);
    Doubles D(size_t(ProductContext::ArrayDoubles(nfft)));
    BigToFftArray(len, kRadix, nfft, 0, x.data(), D.data());
    FftSquare(nfft, D.data(), ws.fft());
    ExpectTraffic(Counted([&] { BigFromFftArray(len, kRadix, nfft, D.data(), out.data()); }),
                  {{TrafficKind::kGathers, 8000, 2000}});
}

// Products of nfft = 4096 doubles (32768 bytes an array) cut into rows of
// 512 doubles, so that every transform takes two passes over memory, rows
// and columns: the bytes of each stage by hand, on each way a product runs.
constexpr int kNfft = 4096;
constexpr int64_t kArray = 8 * kNfft;
constexpr int kChunk = 512;

// A vector kernel level of this machine, for the transforms that never
// permute (KernelLevel::kScalar when there is none).
KernelLevel VectorLevel() {
    return SupportedKernels().back();
}

// BigProduct of two numbers of 3000 digits into a third: the spreads read
// 2049 digits each (4098 bytes). With a vector level the transform's column
// pass first reads the lower half's 2048 digits once more, to see whether
// its blocks may make their pieces of it from the digits as they load them
// (then it reads nothing of the array and writes it whole); digits with
// runs of radix/2 - 1, which pass a carry on, are made in a pass of its own
// first (half an array written), which the column pass reads. The row
// passes go with the split step (fused) or run apart. The scalar level
// spreads the whole array and takes the permuting transforms, a bit
// reversal and the two passes each. The gather reads 3000 places and
// writes 3000 digits.
TEST(Traffic, AProductCountsEachStageOnEachWay) {
    constexpr int len = 3000;
    const WordVector a = Number(len, 1, 5);
    const WordVector b = Number(len, 2, 6);
    // Runs of radix/2 - 1 throughout.
    WordVector aRuns = a, bRuns = b;
    for (int k = 1; k < len; ++k) {
        aRuns[size_t(kFirstDigitWord + k)] = kRadix / 2 - 1;
        bRuns[size_t(kFirstDigitWord + k)] = kRadix / 2 - 1;
    }
    WordVector result(a.size());
    Doubles D1(size_t(ProductContext::ArrayDoubles(kNfft)));
    Doubles D2(size_t(ProductContext::ArrayDoubles(kNfft)));
    const Bytes gather{TrafficKind::kGathers, 24000, 6000};
    struct Way {
        std::string name;
        KernelLevel level;
        bool fused;
        bool runs;
        std::vector<Bytes> bytes;
    };
    std::vector<Way> ways = {
        {"scalar, natural order",
         KernelLevel::kScalar,
         true,
         false,
         {{TrafficKind::kSpreads, 2 * 4098, 2 * kArray},
          // Each transform: the bit reversal, the rows, the columns.
          {TrafficKind::kTransforms, 9 * kArray, 9 * kArray},
          // Both arrays read, the kept operand and the product written.
          {TrafficKind::kProductMiddle, 2 * kArray, 2 * kArray},
          gather}},
    };
    if (VectorLevel() != KernelLevel::kScalar) {
        for (const bool runs : {false, true}) {
            // The digits, and the lower half of each operand's array made
            // apart where its digits hold runs.
            const int64_t made = runs ? kArray / 2 : 0;
            const std::vector<Bytes> spreads = {
                {TrafficKind::kSpreads, 2 * (4098 + 4096), 2 * made}};
            const std::string shape = runs ? ", runs" : "";
            Way fused{"fused" + shape, VectorLevel(), true, runs, spreads};
            // Two forward column passes (the half made apart read, all
            // written) and one backward.
            fused.bytes.push_back({TrafficKind::kTransforms, 2 * made + kArray, 3 * kArray});
            // The rows and the split step, each array read and written once.
            fused.bytes.push_back({TrafficKind::kProductMiddle, 2 * kArray, 2 * kArray});
            fused.bytes.push_back(gather);
            Way apart{"apart" + shape, VectorLevel(), false, runs, spreads};
            // And the three row passes on their own.
            apart.bytes.push_back({TrafficKind::kTransforms, 2 * made + 4 * kArray, 6 * kArray});
            apart.bytes.push_back({TrafficKind::kProductMiddle, 2 * kArray, 2 * kArray});
            apart.bytes.push_back(gather);
            ways.push_back(fused);
            ways.push_back(apart);
        }
    }
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Workspace ws(kNfft, nullptr, way.level);
        ws.ctx.fft.chunk = kChunk;
        ws.ctx.fft.fuseProducts = way.fused;
        ProductContext& ctx = ws.Context(D1.data(), D2.data());
        ASSERT_EQ(FftPassesOverMemory(kNfft, ctx.fft), 2);
        ExpectTraffic(Counted([&] {
                          BigProduct(len, kRadix, (way.runs ? aRuns : a).data(),
                                     (way.runs ? bRuns : b).data(), result.data(), kNfft,
                                     D1.data(), D2.data(), ctx);
                      }),
                      way.bytes);
    }
}

// BigMul of two numbers of nfft + 2 digits: four spreads of 2049 digits
// (each made in pieces by its column pass, which reads 2048 of them again
// to see that it may),
// three products (the spectral head(a) tail(b), head(a) head(b) into b's
// held transform, and the accumulated tail(a) head(b)), two gathers (4098
// digits from 4097 places, the cross products' 2050 digits from as many
// places) and one addition of the two, the cross products 2049 places
// lower (one place more or less with the leading digits' carries).
TEST(Traffic, BigMulCountsItsThreeProducts) {
    if (VectorLevel() == KernelLevel::kScalar) GTEST_SKIP() << "no vector kernel level";
    constexpr int len = kNfft + 2;
    const WordVector a = Number(len, 1, 7);
    const WordVector b = Number(len, 2, 8);
    WordVector result(a.size()), scratch(a.size());
    Doubles D1(size_t(ProductContext::ArrayDoubles(kNfft)));
    Doubles D2(size_t(ProductContext::ArrayDoubles(kNfft)));
    Doubles D3(size_t(ProductContext::ArrayDoubles(kNfft)));
    Workspace ws(kNfft, nullptr, VectorLevel());
    ws.ctx.fft.chunk = kChunk;
    ProductContext& ctx = ws.Context(D1.data(), D2.data(), D3.data());
    MemoryTraffic t = Counted([&] {
        BigMul(len, kRadix, a.data(), b.data(), result.data(), scratch.data(), kNfft, ctx);
    });
    // The addition reads the head product whole and the cross products from
    // their shift on.
    const int64_t addRead = t.read[int(TrafficKind::kAdditions)];
    EXPECT_GE(addRead, 2 * (2 * len - 2050));
    EXPECT_LE(addRead, 2 * (2 * len - 2048));
    t.read[int(TrafficKind::kAdditions)] = 0;
    ExpectTraffic(t, {{TrafficKind::kSpreads, 4 * (4098 + 4096), 0},
                      // Four forward column passes (writing only), two backward.
                      {TrafficKind::kTransforms, 2 * kArray, 6 * kArray},
                      // Two arrays read and written, two more, then three
                      // read (the held one only read) and two written.
                      {TrafficKind::kProductMiddle, 7 * kArray, 6 * kArray},
                      {TrafficKind::kGathers, 8 * 4097 + 8 * 2050, 2 * len + 2 * 2050},
                      {TrafficKind::kAdditions, 0, 2 * len}});
}

}  // namespace
}  // namespace wexal::test
