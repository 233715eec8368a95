// BigSqrt and BigSqrtStep: the square root by the coupled iteration
// v += v (1 - s v), s += v (x - s^2) / 2, with v ~ 1/sqrt(x).
#include <algorithm>
#include <cassert>

#include "bignum/BigCarryKernels.h"
#include "bignum/HalfProducts.h"
#include "bignum/NewtonSchedule.h"
#include "bignum/PartProducts.h"
#include "bignum/bignum.h"

namespace wexal {

namespace {

// Transform lengths from which a step takes its residuals from cyclic
// products of half its length (BigResidualProduct, BigResidualSquare).
constexpr int kLeastCyclicLength = 64;

// x = 1 - x in place for x > 0, truncated to len digits (exact for the
// residual of a step, where x is close to 1).
void OneMinus(int len, int radix, BigWord* x) {
    BigWord* d = x + kFirstDigitWord;
    const int32_t e = BigExponent(x);
    if (e >= 0) {
        // x - 1, one less in the place of exponent 0 (x >= 1 has a nonzero
        // digit there or above it), then the sign turned.
        if (e < len) {
            int i = e;
            for (; d[i] == 0; --i)
                d[i] = BigWord(radix - 1);
            --d[i];
        }
        int lead = 0;
        while (lead < len && d[lead] == 0)
            ++lead;
        if (lead == len) {
            BigZero(len, radix, x);
            return;
        }
        // The leading zeros passed, the digits moved to the front.
        CountTraffic(TrafficKind::kAdditions, int64_t{2} * len, int64_t{2} * len);
        std::copy(d + lead, d + len, d);
        std::fill(d + len - lead, d + len, BigWord{0});
        SetBigExponent(x, e - lead);
        SetBigSign(x, -1);
        return;
    }
    // 1 - x for x < 1: places -1 down, the complement of x's digits (radix - 1
    // above x's first), one unit more in x's last place when it is among them.
    const int gap = -e - 1;
    // The complement in place, then the digits moved to the front.
    CountTraffic(TrafficKind::kAdditions, int64_t{4} * len, int64_t{4} * len);
    for (int j = len - 1; j >= 0; --j)
        d[j] = BigWord(radix - 1 - (j >= gap ? d[j - gap] : 0));
    if (gap == 0) {
        int j = len - 1;
        for (; j > 0 && d[j] == radix - 1; --j)
            d[j] = 0;
        ++d[j];
    }
    int lead = 0;
    while (lead < len && d[lead] == 0)
        ++lead;
    std::copy(d + lead, d + len, d);
    std::fill(d + len - lead, d + len, BigWord{0});
    SetBigExponent(x, -1 - lead);
    SetBigSign(x, 1);
}

// The digits of e beyond the q/2 + 1 that a product of length q takes, as
// many as v's correction reads (at most kTailDigits), with their place.
constexpr int kTailDigits = 4;
struct Tail {
    int32_t digit[kTailDigits];
    int count;
    int64_t exponent;  // of digit[0]
};

Tail TailOf(const BigWord* e, int len, int taken) {
    Tail tail{{}, 0, int64_t(BigExponent(e)) - taken};
    if (BigSign(e) == 0) return tail;
    tail.count = std::clamp(len - taken, 0, kTailDigits);
    for (int j = 0; j < tail.count; ++j)
        tail.digit[j] = e[kFirstDigitWord + taken + j];
    return tail;
}

// v e from the q/2 + 1 leading digits of e (u, len digits) plus v times the
// tail of e that the product leaves out, from the first kTailDigits digits
// of each. With e ~ radix^-(q/2) the tail is worth about radix^-q of v,
// the size of the step's own error (1 - s v)^2: without it the error of v
// grows by a factor that can exceed one, and a deficit then doubles at
// every step (the root came out wrong by up to 3e14 units of its
// third-to-last digit). Its
// part left out here is below 2 radix^(E - q/2 - kTailDigits + 1) |v|, E
// the exponent of e. v e and v times the tail have the same sign: their
// magnitudes add, the carry running up through u.
void AddTailProduct(int len, int radix, const BigWord* v, int vCount, const Tail& tail,
                    BigWord* u) {
    if (tail.count == 0 || BigSign(u) == 0) return;
    const int n = std::min(vCount, kTailDigits);
    int64_t sum[2 * kTailDigits - 1] = {};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < tail.count; ++j)
            sum[i + j] += int64_t(v[kFirstDigitWord + i]) * tail.digit[j];
    }
    // sum[k] lies at exponent v's + tail's - k, digit base + k of u.
    const int64_t base = int64_t(BigExponent(u)) - BigExponent(v) - tail.exponent;
    assert(base >= 1);
    BigWord* d = u + kFirstDigitWord;
    int64_t carry = 0;
    for (int64_t i = base + (n + tail.count - 2); i >= 0 && (carry != 0 || i >= base); --i) {
        int64_t place = carry + (i >= base ? sum[i - base] : 0);
        if (i < len) {
            place += d[i];
            carry = detail::SplitPlace(place, radix, d[i]);
        } else {
            BigWord dropped;
            carry = detail::SplitPlace(place, radix, dropped);
        }
    }
    if (carry != 0) {
        // The carry leaves the front: one place more, the last digit dropped.
        assert(carry > 0 && carry < radix);
        CountTraffic(TrafficKind::kCopies, int64_t{2} * (len - 1), int64_t{2} * (len - 1));
        std::copy_backward(d, d + len - 1, d + len);
        d[0] = BigWord(carry);
        SetBigExponent(u, BigExponent(u) + 1);
    }
}

// The leading digits of e^2 (from the first kTailDigits digits of e), as a
// tail whose product with v the step adds to v: v (1 + e + e^2), whose
// error 1 - s v is e^3, where v (1 + e) leaves e^2. With e from a v of
// q/2 + 1 digits, e^2 is up to about radix^-(h - 1), a unit of v's last kept
// digit (digit h - 1) where v leads with the digit 1: the deficit left out
// of a v leading with 1 became the square of what it was in units of that
// digit at the next step, and once above one unit it grew at every step
// (a root came out wrong by 8.5e12 units of its last digit, 85000 of its
// third-to-last, from a v off by 28000 units of its last). So the term is
// added once e^2 reaches half of radix^-(h - 1): below that, v's error after
// its rounding to h digits stays below a unit of digit h - 1 of a v leading
// with 1, radix^-(h - 1) of v, and the next step's e^2 below radix^-(2h - 2).
// Left out while smaller, it leaves the digits of those steps as they were
// (the steps of whole runs have shown e^2 up to a third of that). Empty when
// the term is not added.
Tail SquareOf(const BigWord* e, int len, int radix, int h) {
    Tail sq{{}, 0, 2 * int64_t(BigExponent(e))};
    if (BigSign(e) == 0) return sq;
    const int n = std::min(len, kTailDigits);
    int64_t sum[2 * kTailDigits] = {};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            sum[1 + i + j] += int64_t(e[kFirstDigitWord + i]) * e[kFirstDigitWord + j];
    }
    int64_t carry = 0;
    for (int k = 2 * n - 1; k >= 0; --k) {
        BigWord digit;
        carry = detail::SplitPlace(sum[k] + carry, radix, digit);
        sum[k] = digit;
    }
    const int lead = sum[0] == 0 ? 1 : 0;
    sq.exponent += 1 - lead;
    // e^2 / radix^-(h - 1) is digit[0] radix^p and less than one unit more.
    const int64_t p = sq.exponent + (h - 1);
    const bool reaches = p >= 0 || (p == -1 && 2 * sum[lead] >= radix);
    // Past place -1 (|e| near 1) no step of a converging root gets here.
    if (!reaches || sq.exponent >= 0) return sq;
    sq.count = kTailDigits;
    for (int j = 0; j < kTailDigits; ++j)
        sq.digit[j] = int32_t(sum[lead + j]);
    return sq;
}

}  // namespace

// v is first improved toward 1/s by v += v e, e = 1 - s v; then s by
// s += v (x - s^2) / 2. The residuals e and x - s^2 are exact; they come
// from cyclic products of half the step's length where their transforms are
// taken whole (and checked where products of the step's length would be),
// and otherwise from full products, with the same digits. v e takes v's
// transform, which the residual's product leaves held, and the square of s
// the transform of s where the product could keep it too.
int BigSqrtStep(int f, int radix, const BigWord* x, BigWord* s, BigWord* v, BigWord* u, int d,
                ProductContext& ctx, int& marker) {
    const int h = d / 2 + 1;
    const int c = std::max(f / 2 + 1, f - h);
    const int q = std::max(d / 2, 2);
    // A checked product whose result is u goes to storage free at the time,
    // so that its gather can be its check, with the digits u would get.
    // v (x - s^2), of length d in fftArray1 and fftArray2, goes into
    // fftArray3's words (should its check fail, its parts join in that
    // array before they are gathered into them). v e, of length q, goes into
    // the words of fftArray3 beyond its first q + 2 elements, all that a
    // product of length q takes there: free even while v's transform is held
    // in fftArray1 and s's in fftArray2, when no whole array is. Each array
    // holds d + 2 elements; c + 4 words take at most (q + 6) / 4 <= q of the
    // q left.
    BigWord* const w =
        ctx.Checks(d) && ctx.fftArray3 != nullptr ? detail::ArrayWords(ctx.fftArray3) : u;
    constexpr int kWordsPerDouble = int(sizeof(double) / sizeof(BigWord));
    // (Arrays of half the length, ProductContext::arrayDoubles, leave none.)
    const int capacity =
        ctx.arrayDoubles > 0 ? ctx.arrayDoubles : ProductContext::ArrayDoubles(d);
    const int room = kWordsPerDouble * (capacity - ProductContext::ArrayDoubles(q));
    const detail::GatheredAside aside(
        ctx, room >= BigWords(c)
                 ? detail::ArrayWords(ctx.fftArray3, ProductContext::ArrayDoubles(q))
                 : nullptr);
    assert(w != x && w != s && w != v);
    ThreadTeam* team = ctx.fft.team;
    BigRound(c, radix, q / 2 + 1, v, team);
    BigRound(f, radix, h, s, team);
    // The residuals' cyclic products work in q digits of u, which has f.
    const bool cyclic = q >= kLeastCyclicLength && q <= f && detail::TakeWholeFirst(d, ctx);
    static constexpr BigWord kOne[BigWords(1)] = {1, 0, 0, 0, 1};
    // With v held and a third array, s's whole transform stays held in
    // fftArray2 for its square.
    const double* vHeld = marker == q ? ctx.fftArray1 : nullptr;
    double* third = vHeld != nullptr ? ctx.fftArray3 : nullptr;
    bool sHeld = false;
    Tail square{};
    if (cyclic && BigResidualProduct(c, radix, kOne, 1, vHeld, v, q / 2 + 1, s, h, u, q,
                                     ctx.fftArray1, ctx.fftArray2, third, ctx)) {
        sHeld = third != nullptr;
        const Tail tail = TailOf(u, c, q / 2 + 1);
        square = SquareOf(u, c, radix, h);
        // Taken in parts (its whole product failed its check), v e works in
        // the array neither v's nor its own: with s held, s's. s is then
        // spread again for its square.
        const bool whole = BigProductTransformed(c, radix, ctx.fftArray1, 0, u, u, q,
                                                 sHeld ? third : ctx.fftArray2, ctx);
        sHeld = sHeld && whole;
        AddTailProduct(c, radix, v, q / 2 + 1, tail, u);
    } else {
        BigProduct(f, radix, s, v, u, d, ctx.fftArray1, ctx.fftArray2, ctx);
        OneMinus(f, radix, u);
        const Tail tail = TailOf(u, f, q / 2 + 1);
        square = SquareOf(u, f, radix, h);
        BigProduct(c, radix, v, u, u, q, ctx.fftArray1, ctx.fftArray2, ctx);
        AddTailProduct(c, radix, v, q / 2 + 1, tail, u);
    }
    BigAdd(c, radix, v, u, v, team, ctx.fft.kernel);
    AddTailProduct(c, radix, v, c, square, v);
    if (!cyclic || !BigResidualSquare(f, radix, x, f, s, h, u, q, ctx.fftArray2, sHeld, ctx)) {
        BigSquare(f, radix, s, u, d, ctx.fftArray2, ctx);
        BigSub(f, radix, x, u, u, team, ctx.fft.kernel);
    }
    int r;
    if (BigSign(u) == 0) {
        r = d + 1;
    } else {
        r = BigExponent(x) - BigExponent(u);
        if (x[kFirstDigitWord] > u[kFirstDigitWord]) ++r;
    }
    BigRound(c, radix, h, v, team);
    BigProduct(c, radix, v, u, w, d, ctx.fftArray1, ctx.fftArray2, ctx);
    // Taken from the half products, it leaves no transform of v held.
    marker = detail::TakesHalves(d, ctx) ? 0 : d;
    BigHalve(c, radix, w, u, team);
    // As in the reciprocal step, digits of u beyond c still hold those of
    // x - s^2 and fall beyond the last place of s.
    BigAdd(f, radix, s, u, s, team, ctx.fft.kernel);
    return r;
}

// The steps run at d = first, 2 first, ... up to nfft; a step at d works v,
// and the products it gathers aside, at its short length c (BigSqrtStep,
// BigInvStep); the root's seed writes min(len, first + 2) digits of v.
int BigNewtonShortDigits(int len, int radix, int nfft) {
    const int first = BigSeedDigits(radix, nfft);
    int digits = std::min(len, first + 2);
    for (int d = first; d <= nfft; d *= 2) {
        const int f = std::min(len, d + 2);
        digits = std::max(digits, std::max(f / 2 + 1, f - (d / 2 + 1)));
    }
    return digits;
}

int BigSqrt(int len, int radix, const BigWord* x, BigWord* s, BigWord* v, BigWord* u, int nfft,
            ProductContext& ctx, const NewtonObserver* observer) {
    return BigSqrtFrom(len, radix, x, s, v, u, nfft, 0, 0, ctx, observer);
}

// A step at precision d needs s to more than d/2 digits (the stricter test
// of the schedule asks for d/2 + 1) and v to d/4; the steps begin at the
// highest precision whose needs the given accuracies meet, and at the seeds
// from doubles when none beyond the first does.
int BigSqrtFrom(int len, int radix, const BigWord* x, BigWord* s, BigWord* v, BigWord* u, int nfft,
                int sDigits, int vDigits, ProductContext& ctx, const NewtonObserver* observer) {
    assert(len >= 1 && nfft >= 2);
    assert(x != s && x != v && x != u && s != v && s != u && v != u);
    if (BigSign(x) < 0) return -1;
    if (BigSign(x) == 0) {
        BigZero(len, radix, s);
        return 0;
    }
    const int first = BigSeedDigits(radix, nfft);
    int d = first;
    while (2 * d <= nfft && d + 1 <= sDigits && d / 2 <= vDigits)
        d *= 2;
    if (d == first) BigSqrtSeed(std::min(len, d + 2), radix, x, s, v);
    int marker = 0;
    int factor = 8;
    int rejected = 0;
    do {
        const int f = std::min(len, d + 2);
        const int r = BigSqrtStep(f, radix, x, s, v, u, d, ctx, marker);
        if (!detail::NewtonSchedule(nfft, f, r, d, factor, rejected, observer))
            return detail::NoConvergence(ctx);
    } while (d <= nfft);
    return 0;
}

}  // namespace wexal
