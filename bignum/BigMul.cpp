// BigMul: the full-length product of the compute run, for numbers of
// nfft + 2 digits, from one head product and the two cross products.
#include <algorithm>
#include <cassert>

#include "bignum/HalfProducts.h"
#include "bignum/PartProducts.h"
#include "bignum/bignum.h"

namespace wexal {

namespace {

// The head of an operand is its digits 0 .. nfft/2, its tail up to nfft/2 + 1
// digits from the tail start i on. The product of the two tails is never
// formed: it starts 2i >= nfft + 2 places below the leading product, so it
// would only reach the last places of the result. Every operand is read
// before result is first written, and scratch before a is read again.
// With bWork, b's words are work space of the products in parts once b is
// read, and ctx.crossProduct is not used.
void Mul(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result, BigWord* scratch,
         int nfft, ProductContext& ctx, BigWord* bWork) {
    assert(scratch != a && scratch != b && scratch != result);
    if (detail::TakesHalves(nfft, ctx)) {
        return detail::BigMulByHalves(len, radix, a, b, result, scratch, nfft, ctx, bWork);
    }
    if (!detail::TakeWholeFirst(nfft, ctx)) {
        return detail::BigMulInParts(len, radix, a, b, result, scratch, nfft, ctx, bWork);
    }
    double* D1 = ctx.fftArray1;
    double* D2 = ctx.fftArray2;
    double* D3 = ctx.fftArray3;
    const BigWord* da = a + kFirstDigitWord;
    const BigWord* db = b + kFirstDigitWord;
    // Begin the tails where either operand has a nonzero digit, so that the
    // wrap element of the cross product is nonzero (digits are never negative).
    int i = nfft / 2 + 1;
    while (i < len && da[i] + db[i] == 0)
        ++i;

    const SpreadSource headA = BigSpread(len, radix, nfft, 0, a, D1, ctx);
    const SpreadSource tailB = BigSpread(len, radix, nfft, i, b, D3, ctx);
    FftMulSpectral(nfft, D1, D3, ctx.fft, headA, tailB);  // D1 held head(a); D3 head(a) tail(b)
    const SpreadSource headB = BigSpread(len, radix, nfft, 0, b, D2, ctx);
    FftMulIntoHeld(nfft, D2, D1, ctx.fft, headB);  // D2 held head(b); D1 head(a) head(b)
    ctx.transformDoubles += 4 * int64_t(nfft);     // three forward, one backward
    // A checked product that fails its check is taken again in parts; a
    // and b are still whole, as result is written last: the head product
    // goes to scratch, and a checked cross product into D1's words, free
    // once tail(a) is multiplied in (each gather is its product's check).
    if (!detail::GatherWhole(len, radix, nfft, D1, scratch, ctx)) {
        return detail::BigMulInParts(len, radix, a, b, result, scratch, nfft, ctx, bWork);
    }
    const SpreadSource tailA = BigSpread(len, radix, nfft, i, a, D1, ctx);
    FftMulAccumulate(nfft, D2, D1, D3, ctx.fft, tailA);  // D3 both cross products
    ctx.transformDoubles += 2 * int64_t(nfft);           // one forward, one backward
    BigWord* cross = ctx.Checks(nfft) ? reinterpret_cast<BigWord*>(D1) : result;
    if (!detail::GatherWhole(std::max(len / 2 + 1, len - i), radix, nfft, D3, cross, ctx)) {
        return detail::BigMulInParts(len, radix, a, b, result, scratch, nfft, ctx, bWork);
    }
    // Where both tails are zero, so is the cross product, gathered at its
    // length only: the addition reads a zero of len digits, not the words
    // beyond it that the array or result held before.
    if (BigSign(cross) == 0) BigZero(len, radix, cross);
    BigAdd(len, radix, cross, scratch, result, ctx.fft.team, ctx.fft.kernel);
}

}  // namespace

void BigMul(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
            BigWord* scratch, int nfft, ProductContext& ctx) {
    Mul(len, radix, a, b, result, scratch, nfft, ctx, nullptr);
}

void BigMulConsumingB(int len, int radix, const BigWord* a, BigWord* b, BigWord* result,
                      BigWord* scratch, int nfft, ProductContext& ctx) {
    assert(b != result && b != a);
    Mul(len, radix, a, b, result, scratch, nfft, ctx, b);
}

}  // namespace wexal
