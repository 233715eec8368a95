// Products in parts: the products of transforms longer than
// ProductContext::largestWholeNfft whose whole product fails its check,
// where a product of whole radix-10000 digits comes too close to the
// rounding limit.
//
// A coefficient of a product of two spreads of m balanced digits is a sum
// of m products of up to 5000 x 5000, and the transform's rounding error
// grows with the size of the coefficients and with the length. At 2^24
// doubles the worst operands (every balanced digit -5000) already take a
// coefficient 0.19 from its integer, and every doubling about doubles it,
// while the run's numbers, whose digits look random, stay below a
// thousandth. So a long product is taken whole and checked: the largest
// distance of its coefficients from their integers is measured before
// anything is gathered, and a product beyond the context's limit is taken
// again in parts. For that, one operand is split: each element E of its
// spread is written as 100 h + l with h and l in -50 .. 50, and the product
// is taken twice, with the array of the h and with the array of the l. The
// coefficients of those two products are a hundredth of the size of the
// whole one's; each is rounded to its integer, and 100 c_h + c_l is the
// whole product's coefficient, exactly. The two spreads share the exponent
// term and the wrap element of the whole spread, so the joined array is
// gathered as a whole product is.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/BigCarryKernels.h"
#include "bignum/HalfProducts.h"
#include "bignum/PartProducts.h"
#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal::detail {
namespace {

// The base of the split: E = kPartBase * h + l.
constexpr double kPartBase = 100;

// The array of ctx that is neither a nor b.
double* OtherArray(const ProductContext& ctx, const double* a, const double* b) {
    for (double* D : {ctx.fftArray1, ctx.fftArray2, ctx.fftArray3}) {
        if (D != a && D != b) return D;
    }
    assert(false);
    return nullptr;
}

// Spreads x from offset into H and splits it: H keeps the h of every
// element, L gets the l, and both keep the exponent term and wrap element.
void SpreadInParts(int len, int radix, int nfft, int offset, const BigWord* x, double* H, double* L,
                   const ProductContext& ctx) {
    BigToFftArray(len, radix, nfft, offset, x, H, ctx.fft.team, ctx.fft.kernel);
    L[0] = H[0];
    L[nfft + 1] = H[nfft + 1];
    // H read, H and L written (MemoryTraffic.h).
    CountTraffic(TrafficKind::kChecks, int64_t{8} * nfft, int64_t{16} * nfft);
    Exec{ctx.fft.team}.For(nfft).ForEachRange(nfft, kCoarseGrain, [&](int lo, int hi) {
        for (int j = lo + 1; j <= hi; ++j) {
            const double h = std::nearbyint(H[j] / kPartBase);
            L[j] = H[j] - kPartBase * h;
            H[j] = h;
        }
    });
}

// The distance of a coefficient c from its integer r, which it sets
// (infinite for a coefficient that is not a number).
inline double Distance(double c, double& r) {
    r = NearestInteger(c);
    return DistanceFromInteger(c, r);
}

// The largest of body(lo, hi) over ranges [lo, hi) that cut elements
// 1 .. nfft into blocks, worked on the team's threads.
template <class Body>
double LargestOverElements(int nfft, ThreadTeam* team, const Body& body) {
    const Exec exec = Exec{team}.For(nfft);
    const int parts = exec.Parts(kCarryGrain);
    double largest[kMaxBlocks] = {};
    exec.ForEach(parts, [&](int part) {
        largest[part] = body(1 + int(int64_t{nfft} * part / parts),
                             1 + int(int64_t{nfft} * (part + 1) / parts));
    });
    return *std::max_element(largest, largest + parts);
}

// Joins the backward-transformed products of the h (in H) and of the l (in
// L) into H: each coefficient of both rounded to its integer, then
// kPartBase c_h + c_l, at the transform's scale. Returns the largest
// distance of a coefficient of either from its integer.
double JoinParts(int nfft, double* H, const double* L, ThreadTeam* team) {
    const double scale = 2.0 / nfft;
    const double unscale = nfft / 2.0;
    CountTraffic(TrafficKind::kChecks, int64_t{16} * nfft, int64_t{8} * nfft);
    return LargestOverElements(nfft, team, [&](int lo, int hi) {
        double worst = 0;
        for (int j = lo; j < hi; ++j) {
            double rh, rl;
            worst =
                std::max(worst, std::max(Distance(scale * H[j], rh), Distance(scale * L[j], rl)));
            H[j] = (kPartBase * rh + rl) * unscale;
        }
        return worst;
    });
}

// Joins the two products, folds their distance into the context's and
// gathers the whole product into result.
void JoinAndGather(int len, int radix, int nfft, double* H, const double* L, BigWord* result,
                   ProductContext& ctx) {
    ctx.NoteGathered(JoinParts(nfft, H, L, ctx.fft.team));
    BigGather(len, radix, nfft, H, result, ctx);
}

// The first digit at or after offset that is not zero (len when none is).
int FirstNonzero(int len, int offset, const BigWord* x) {
    while (offset < len && x[kFirstDigitWord + offset] == 0)
        ++offset;
    return offset;
}

// Nothing to do between the spreads of ProductInParts.
struct NoMove {
    void operator()() const {}
};

// result = (head of a) * (nfft/2 + 1 digits of b from bOffset) to len digits;
// D1 is left holding the transform of a's head, D2 and D3 are used up.
// afterA() is called once a's head is spread (a is no longer read), before
// D2 and D3 are written.
template <class AfterA = NoMove>
void ProductInParts(int len, int radix, const BigWord* a, const BigWord* b, int bOffset,
                    BigWord* result, int nfft, double* D1, double* D2, double* D3,
                    ProductContext& ctx, AfterA afterA = {}) {
    assert(D1 != D2 && D1 != D3 && D2 != D3 && D3 != nullptr);
    RequireArrays(nfft, ctx);
    BigToFftArray(len, radix, nfft, 0, a, D1, ctx.fft.team, ctx.fft.kernel);
    afterA();
    SpreadInParts(len, radix, nfft, bOffset, b, D2, D3, ctx);
    FftMulPair(nfft, D1, D2, ctx.fft);  // D1 held a; D2 a * h
    FftMulHeld(nfft, D1, D3, ctx.fft);  // D3 a * l
    ctx.transformDoubles += 5 * int64_t(nfft);
    JoinAndGather(len, radix, nfft, D2, D3, result, ctx);
}

}  // namespace

bool WholeHolds(int nfft, const double* D, const ProductContext& ctx) {
    if (!ctx.Checks(nfft)) return true;
    CountTraffic(TrafficKind::kChecks, int64_t{8} * nfft, 0);
    const double scale = 2.0 / nfft;
    const double distance = LargestOverElements(nfft, ctx.fft.team, [&](int lo, int hi) {
        double worst = 0;
        for (int j = lo; j < hi; ++j) {
            double r;
            worst = std::max(worst, Distance(scale * D[j], r));
        }
        return worst;
    });
    return distance <= ctx.wholeDistanceLimit;
}

double MeasuredGather(int len, int radix, int nfft, double* D, BigWord* out,
                      const ProductContext& ctx) {
    if (ctx.beforeGather) ctx.beforeGather(ctx.beforeGatherContext, nfft, D);
    return BigFromFftArray(len, radix, nfft, D, out, ctx.fft.team, ctx.fft.kernel);
}

bool GatherWhole(int len, int radix, int nfft, double* D, BigWord* out, ProductContext& ctx) {
    if (!ctx.Checks(nfft)) {
        BigGather(len, radix, nfft, D, out, ctx);
        return true;
    }
    const double distance = MeasuredGather(len, radix, nfft, D, out, ctx);
    if (!(distance <= ctx.wholeDistanceLimit)) return false;
    ctx.NoteGathered(distance);
    return true;
}

BigWord* GatherWholeAside(int len, int radix, int nfft, double* D, BigWord* result,
                          ProductContext& ctx) {
    if (ctx.Checks(nfft) && ctx.crossProduct == nullptr) {
        if (!WholeHolds(nfft, D, ctx)) return nullptr;
        BigGather(len, radix, nfft, D, result, ctx);
        return result;
    }
    BigWord* out = ctx.Checks(nfft) ? ctx.crossProduct : result;
    return GatherWhole(len, radix, nfft, D, out, ctx) ? out : nullptr;
}

bool GatherWholeInto(int len, int radix, int nfft, double* D, BigWord* result, bool operandResult,
                     ProductContext& ctx) {
    if (!operandResult) return GatherWhole(len, radix, nfft, D, result, ctx);
    const BigWord* out = GatherWholeAside(len, radix, nfft, D, result, ctx);
    if (out != nullptr) BigCopy(len, out, result, ctx.fft.team);
    return out != nullptr;
}

void BigProductInParts(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                       int nfft, double* D1, double* D2, ProductContext& ctx) {
    ProductInParts(len, radix, a, b, 0, result, nfft, D1, D2, OtherArray(ctx, D1, D2), ctx);
}

void BigProductTransformedInParts(int len, int radix, const double* H, int offset, const BigWord* b,
                                  BigWord* result, int nfft, double* D, ProductContext& ctx) {
    double* L = OtherArray(ctx, H, D);
    assert(H != D && L != nullptr);
    RequireArrays(nfft, ctx);
    SpreadInParts(len, radix, nfft, FirstNonzero(len, offset, b), b, D, L, ctx);
    FftMulHeld(nfft, H, D, ctx.fft);  // D H * h
    FftMulHeld(nfft, H, L, ctx.fft);  // L H * l
    ctx.transformDoubles += 4 * int64_t(nfft);
    JoinAndGather(len, radix, nfft, D, L, result, ctx);
}

void BigSquareInParts(int len, int radix, const BigWord* a, BigWord* result, int nfft, double* D,
                      ProductContext& ctx) {
    double* H = OtherArray(ctx, D, nullptr);
    ProductInParts(len, radix, a, a, 0, result, nfft, D, H, OtherArray(ctx, D, H), ctx);
}

// As BigMul: the head product and the two cross products, here each a
// product in parts gathered to the full len digits in a number of its own
// (scratch; the cross product of b's tail; result), then added. Each tail
// starts at its own first nonzero digit from the tail start on, so that
// each cross product's wrap element is nonzero. a is read (its tail last)
// before result is written. The cross product of b's tail goes to
// ctx.crossProduct, or, with bWork, into D3's words, where its join leaves
// it, and from there into b's words once the last product has spread b.
void BigMulInParts(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                   BigWord* scratch, int nfft, ProductContext& ctx, BigWord* bWork) {
    assert(bWork == nullptr || (bWork == b && b != a && b != result && b != scratch));
    assert(bWork != nullptr ||
           (ctx.crossProduct != nullptr && ctx.crossProduct != a && ctx.crossProduct != b &&
            ctx.crossProduct != result && ctx.crossProduct != scratch));
    double* D1 = ctx.fftArray1;
    double* D2 = ctx.fftArray2;
    BigWord* cross =
        bWork != nullptr ? reinterpret_cast<BigWord*>(ctx.fftArray3) : ctx.crossProduct;
    const int tail = nfft / 2 + 1;
    ProductInParts(len, radix, a, b, 0, scratch, nfft, D1, D2, ctx.fftArray3, ctx);
    const int bTail = FirstNonzero(len, tail, b);
    if (bTail < len) {
        BigProductTransformedInParts(len, radix, D1, bTail, b, cross, nfft, D2, ctx);
    } else {
        BigZero(len, radix, cross);
    }
    const int aTail = FirstNonzero(len, tail, a);
    // With bWork, the cross product leaves D3 for b's words before the last
    // product writes D3, and after it has spread b, b's last read.
    const auto moveCross = [&] {
        if (bWork == nullptr) return;
        BigCopy(len, cross, bWork, ctx.fft.team);
        cross = bWork;
    };
    if (aTail < len) {
        ProductInParts(len, radix, b, a, aTail, result, nfft, D1, D2, ctx.fftArray3, ctx,
                       moveCross);
    } else {
        moveCross();
        BigZero(len, radix, result);
    }
    BigAdd(len, radix, result, cross, result, ctx.fft.team, ctx.fft.kernel);
    BigAdd(len, radix, result, scratch, result, ctx.fft.team, ctx.fft.kernel);
}

}  // namespace wexal::detail
