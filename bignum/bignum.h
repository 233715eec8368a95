// BigReal: signed floating-point multi-precision numbers in a radix of
// 10000 (or any even radix up to kLargestRadix), stored as len + 4 16-bit
// words (BigWord): word 0 the sign (+1, -1, 0), word 1 zero, words 2 and 3
// the exponent in radix digits as one int32 (BigExponent, SetBigExponent),
// words 4 .. len+3 the digits, most significant first.
// Value = sign * sum d(k) * radix^(e - k).
//
// Every operation takes the length it works at and touches only words
// 0 .. len+3 of each number, so one array serves at several lengths.
// Nothing here allocates, keeps state, prints or reports errors other than
// through return values.
//
// Names of lengths, the same in every folder (fft/fft.h states them too):
// len is a number's length in radix digits (len + 4 words); nfft is a
// transform's length in doubles (nfft/2 complex values; an FftArray holds
// nfft + 2 doubles); N is the count of a transform's complex values,
// nfft/2. Other digit counts are named for what they count: m for the
// leading digits a seed or a spread takes, f for a Newton step's working
// length, count for digits written as text. n names no length.
//
// Words of the split step: a couple is the two mirrored values j and
// nfft - j (in doubles) of a spectrum that one split-step body works on; the
// split loop runs that body over every couple; value 0 is the spectrum's
// first complex value, which holds the sums of the even- and odd-indexed
// samples. A pair is only what fft/ calls a twiddle pair (w, w^2), and
// MulPair names the product form of two fresh operands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bignum/BigWord.h"
#include "fft/fft.h"

namespace wexal {

class ThreadTeam;

// Word positions of a BigReal: the sign, a word that is always zero, the
// exponent's two words (an int32 in the machine's byte order, read and
// written only through the functions below) and the first digit, which
// starts at the eighth byte, as it did with 32-bit words.
constexpr int kSignWord = 0;
constexpr int kExponentWord = 2;
constexpr int kFirstDigitWord = 4;
// The words of a number of len digits.
constexpr int64_t BigWords(int64_t len) {
    return len + kFirstDigitWord;
}

// The exponent held in the two words from p on (p = x + kExponentWord).
inline int32_t ExponentAt(const BigWord* p) {
    int32_t e;
    std::memcpy(&e, p, sizeof e);
    return e;
}
inline void SetExponentAt(BigWord* p, int32_t e) {
    std::memcpy(p, &e, sizeof e);
}
// The sign and the exponent of x.
inline int BigSign(const BigWord* x) {
    return x[kSignWord];
}
inline int32_t BigExponent(const BigWord* x) {
    return ExponentAt(x + kExponentWord);
}
// Writes the sign of x (and the zero word after it).
inline void SetBigSign(BigWord* x, int sign) {
    x[kSignWord] = BigWord(sign);
    x[kSignWord + 1] = 0;
}
inline void SetBigExponent(BigWord* x, int32_t e) {
    SetExponentAt(x + kExponentWord, e);
}

// x = 0 in normal form (sign 0, exponent 0, digits 0).
void BigZero(int len, int radix, BigWord* x);
// x = 1 (sign 1, exponent 0, d(0) = 1, other digits 0).
void BigOne(int len, int radix, BigWord* x, ThreadTeam* team = nullptr);
// out = x (the words of a number of length len); x and out are the same
// array or do not overlap.
void BigCopy(int len, const BigWord* x, BigWord* out, ThreadTeam* team = nullptr);
// Rounds x in place to its first keep digits, deciding on d(keep) alone.
void BigRound(int len, int radix, int keep, BigWord* x, ThreadTeam* team = nullptr);
// Compares the exponent and digits of two nonzero normalised numbers: +1, -1 or 0.
int BigCompareAbs(int len, const BigWord* a, const BigWord* b);
// The operations below take an optional thread team: numbers of at least
// 2^15 digits are then worked in blocks on the team's threads, with the same
// result as on one thread. The additions and subtractions also take the
// kernel level whose vector loops they may use; every level gives the same digits.

// out = a + b, truncated to len digits; out may be a, b or both.
void BigAdd(int len, int radix, const BigWord* a, const BigWord* b, BigWord* out,
            ThreadTeam* team = nullptr, KernelLevel kernel = KernelLevel::kScalar);
// out = a - b, truncated to len digits; out may be a, b or both.
void BigSub(int len, int radix, const BigWord* a, const BigWord* b, BigWord* out,
            ThreadTeam* team = nullptr, KernelLevel kernel = KernelLevel::kScalar);
// Digits z = x + (y shifted right by shift places); returns the carry out (0 or 1),
// already shifted in. z may be x or y.
int BigMagnitudeAdd(int len, int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z,
                    ThreadTeam* team = nullptr, KernelLevel kernel = KernelLevel::kScalar);
// Digits z = x - (y shifted right by shift places), normalised to the front;
// returns the number of leading zero digits removed (len when all cancel).
// Requires |x| >= |y shifted|. z may be x or y.
int BigMagnitudeSub(int len, int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z,
                    ThreadTeam* team = nullptr, KernelLevel kernel = KernelLevel::kScalar);

// out = x * k, truncated; out may be x.
void BigMulInt(int len, int radix, const BigWord* x, int32_t k, BigWord* out,
               ThreadTeam* team = nullptr);
// out = x / k, truncated; returns -1 (out untouched) when k = 0, else 0. out may be x.
int BigDivInt(int len, int radix, const BigWord* x, int32_t k, BigWord* out,
              ThreadTeam* team = nullptr);
// out = x / 2; exact when d(0) = 1, otherwise the last half unit is dropped. out may be x.
void BigHalve(int len, int radix, const BigWord* x, BigWord* out, ThreadTeam* team = nullptr);
// Magnitude of out = magnitude of x times k (k >= 0); x and out point at the exponent word
// (the exponent in their first two words, the digits from the third).
void BigMulIntMagnitude(int len, double radix, const BigWord* x, double k, BigWord* out,
                        ThreadTeam* team = nullptr);
// Magnitude of out = magnitude of x divided by k (k >= 1); x and out point at the exponent word
// (the exponent in their first two words, the digits from the third).
void BigDivIntMagnitude(int len, double radix, const BigWord* x, double k, BigWord* out,
                        ThreadTeam* team = nullptr);

// Writes the scientific text of x's first count digits ("3.1415...e0"), w decimal
// digits per radix digit (1 .. 4: radix 10^w fits a BigWord), NUL-terminated;
// text needs w * count + 16 bytes.
void BigToText(int count, int w, const BigWord* x, char* text, ThreadTeam* team = nullptr);
// Sets x (length len) from a decimal text, truncating digits that do not fit;
// w (1 .. 4) decimal digits per radix digit.
void BigFromText(int len, int w, const char* text, BigWord* x);

}  // namespace wexal

// ---- FFT products ----
//
// An FftArray holds nfft + 2 doubles: element 0 the exponent term, elements
// 1 .. nfft the transform data (the spread digits, most significant first,
// read by the transform as nfft/2 complex values), and element nfft + 1 the
// wrap element (the signed leading digit), which lets the gather separate
// coefficient 0 from coefficient nfft that the cyclic convolution folds
// onto it. A held transform is an FftArray whose data has had the forward
// transform and the forward split; products at the same nfft reuse it.

namespace wexal {

// What ends the arithmetic of a run early: a gathered product whose
// coefficients lie too far from the integers, or a Newton driver that
// rejects too many steps in a row.
enum class ArithmeticFault { kRounding, kConvergence };

// Everything a product needs besides its numbers, owned by the caller (the
// compute run allocates the arrays and hands the context down): the
// transform tables with the thread count and kernel level, the three
// FftArrays, and the largest rounding distance seen so far.
struct ProductContext {
    FftWorkspace fft;
    double* fftArray1 = nullptr;
    double* fftArray2 = nullptr;
    double* fftArray3 = nullptr;
    // The largest distance of a product coefficient from its nearest integer
    // over every gather made with this context (0 at the start). A correct
    // transform stays far below 0.25; a product beyond it cannot be trusted.
    double maxRoundingError = 0;
    // The transforms taken with this context (forward and backward alike),
    // as the sum of their lengths in doubles: the work of the products, which
    // benchmarks divide by a run's transform length to count full-length
    // transform equivalents.
    int64_t transformDoubles = 0;
    // A seam: when set, called with every backward-transformed FftArray just
    // before it is gathered, on the caller's thread with the team idle. Tests
    // alter the array there; the compute run checks its stop flag there and
    // may leave the product by an exception, as nothing here holds a resource.
    void (*beforeGather)(void* context, int nfft, double* D) = nullptr;
    void* beforeGatherContext = nullptr;
    // A gathered product with a coefficient further than this from its
    // integer cannot be trusted (its digits may be anything).
    double roundingLimit = kRoundingLimit;
    // A seam: when set, called with onFaultContext, on the caller's thread
    // with the team idle, where the arithmetic fails: by the gather that
    // measured a distance beyond roundingLimit (once the distance is in
    // maxRoundingError), and by a Newton driver that gives up. The compute
    // run leaves there by an exception, as from beforeGather. Without it, or
    // when it returns, the work goes on: the product keeps the digits it
    // gathered, and the driver returns kNewtonNoConvergence.
    void (*onFault)(void* context, ArithmeticFault fault) = nullptr;
    void* onFaultContext = nullptr;
    // Products of longer transforms than this are checked: taken whole,
    // their coefficients' distance from the integers measured before they
    // are gathered, and taken again in parts (one operand split into digits
    // of radix 100, two products joined, PartProducts.cpp) when it exceeds
    // wholeDistanceLimit. The products of the worst operands come too close
    // to the rounding limit beyond this length; those of the run's numbers
    // stay far from it. Tests lower it to check short products.
    int largestWholeNfft = kLargestWholeNfft;
    // The distance beyond which a checked product is taken again in parts;
    // a negative limit takes every checked product in parts at once.
    double wholeDistanceLimit = kWholeDistanceLimit;
    // A number needed only when products are checked: a checked product
    // whose result is one of its operands is gathered into it before it is
    // copied into the result (without it, such a product is checked by a
    // pass of its own before its gather), and BigMul's products in parts
    // keep a cross product in it. It is never an operand, and needs the
    // digits of the longest such product: BigMul's products in parts need
    // len (BigMulConsumingB none). The Newton steps need none: they gather
    // theirs into the words of the third FftArray, free at those times.
    BigWord* crossProduct = nullptr;
    // The doubles each FftArray holds (0: as many as any product takes).
    // BigMul, BigProduct and BigSquare at a length whose arrays would need
    // more take each product from two products of half the length
    // (HalfProducts.h), which need ArrayDoubles(nfft/2); any other product
    // that cannot fit ends the process rather than write past the arrays.
    // Checked products cannot be taken that way yet (nor can the held
    // transforms: BigProduct leaves none there).
    int arrayDoubles = 0;

    // The longest transform whose products are trusted whole: at 2^24
    // doubles the worst operands keep every coefficient within 0.19 of its
    // integer, and every doubling about doubles that.
    static constexpr int kLargestWholeNfft = 1 << 24;
    // A tenth of the rounding limit: the run's numbers stay within a
    // thousandth of the integers at 2^28 doubles, and the worst operands
    // come to 0.4 at 2^25.
    static constexpr double kWholeDistanceLimit = 0.05;
    // A quarter: a correct transform keeps every coefficient far closer.
    static constexpr double kRoundingLimit = 0.25;
    // Whether the products of nfft doubles are checked.
    bool Checks(int nfft) const { return nfft > largestWholeNfft; }
    // Folds the distance a gather measured into maxRoundingError; one
    // beyond roundingLimit (or not a number) is a fault.
    void NoteGathered(double distance) {
        maxRoundingError = std::max(maxRoundingError, distance);
        if (!(distance <= roundingLimit)) Fault(ArithmeticFault::kRounding);
    }
    // Reports fault to the seam, when there is one.
    void Fault(ArithmeticFault fault) {
        if (onFault) onFault(onFaultContext, fault);
    }

    // Words of the bit-reversal scratch (fftIndex), doubles of the tables
    // (fftTable) and doubles of each FftArray for products of transform
    // length up to nfft.
    static int IndexWords(int nfft) { return FftTables::ScratchItch(nfft); }
    static int TableDoubles(int nfft) { return FftTables::TableItch(nfft); }
    static int ArrayDoubles(int nfft) { return nfft + 2; }
};

// Spreads at most nfft/2 + 1 digits of x from digit offset into D, balanced
// into -radix/2 .. radix/2 - 1 from element 3 on, zeros after them, on the
// team's threads when there is one, with the loops of the kernel level.
void BigToFftArray(int len, int radix, int nfft, int offset, const BigWord* x, double* D,
                   ThreadTeam* team = nullptr, KernelLevel level = KernelLevel::kScalar);
// The digits a spread takes (m of them from digits, the first one lead),
// from which any range of its elements can be filled on its own. No
// digits: a spread already filled in.
struct SpreadSource {
    const BigWord* digits = nullptr;
    int m = 0;
    int radix = 0;
    BigWord lead = 0;
    // The kernel level whose loops fill the elements; every level gives the same.
    KernelLevel level = KernelLevel::kScalar;
    // A whole spread (SpreadWhole): its transform data fill the array, so
    // its forward transform reads all of them, not only the lower half.
    bool whole = false;
};
// The elements of BigToFftArray's spread outside the transform data
// (exponent term and wrap element) into D, and the source of the others.
SpreadSource SpreadOf(int len, int radix, int nfft, int offset, const BigWord* x, double* D,
                      KernelLevel level = KernelLevel::kScalar);
// Elements from .. to - 1 (from >= 1) of the spread of s into D, given the
// balancing carry into element to - 1 (-1: not known, found from the digits
// after it); returns the carry into element from - 1 (-1 below element 3).
int FillSpread(const SpreadSource& s, double* D, int from, int to, int carry = -1);
// The fill that makes the transform data (element 1 on) of the spread of s,
// for a forward transform to make as it reads them; s must outlive it.
FftFill TransformDataFill(const SpreadSource& s);
// Whether the digits of transform data [lo, hi) of s hold no long run of
// radix/2 - 1, so that any range of them costs FillSpread about its length
// without the carry from above (checked by aligned groups; ranges that
// cover the data once check all of it).
bool SpreadPiecewise(const SpreadSource& s, int lo, int hi);
// Gathers the backward-transformed product in D into out (len digits): rounds
// the coefficients, carries, and settles sign and exponent, on the team's
// threads when there is one, with the vector instructions of the kernel level.
// Overwrites D[1] and D[nfft + 1]. Returns the largest distance of a coefficient
// it read from the nearest integer: infinite where one is not a number (or is
// infinite), whose digits are then spoilt.
double BigFromFftArray(int len, int radix, int nfft, double* D, BigWord* out,
                       ThreadTeam* team = nullptr, KernelLevel kernel = KernelLevel::kScalar);

// Transform stages on FftArrays: forward transforms, exponent terms, value 0,
// the split loop, wrap elements and the backward transform. An array they
// transform forward is a spread (BigSpread): of its transform data they may
// read only elements 1 .. nfft/2 + 1. Where BigSpread left the spread of X
// or Y to them (xs, ys with digits), their forward transform fills it in
// as it reads it.
// Y = product; X left held.
void FftMulPair(int nfft, double* X, double* Y, const FftWorkspace& ws, const SpreadSource& xs = {},
                const SpreadSource& ys = {});
// Y = product; H (held) unchanged.
void FftMulHeld(int nfft, const double* H, double* Y, const FftWorkspace& ws,
                const SpreadSource& ys = {});
// H = product; X left held.
void FftMulIntoHeld(int nfft, double* X, double* H, const FftWorkspace& ws,
                    const SpreadSource& xs = {});
// Y = spectral product (not backward-transformed); X left held.
void FftMulSpectral(int nfft, double* X, double* Y, const FftWorkspace& ws,
                    const SpreadSource& xs = {}, const SpreadSource& ys = {});
// Z = backward transform of Z + H * Y (Z keeps its exponent term); H unchanged.
void FftMulAccumulate(int nfft, const double* H, double* Y, double* Z, const FftWorkspace& ws,
                      const SpreadSource& ys = {});
// X = square.
void FftSquare(int nfft, double* X, const FftWorkspace& ws, const SpreadSource& xs = {});
// H = square of the held transform.
void FftSquareHeld(int nfft, double* H, const FftWorkspace& ws);

// BigToFftArray for a product stage with the context: where its forward
// transform reads only the lower half, the spread's transform data are left
// to it, and the source returned holds the digits to fill them from;
// otherwise the spread is made here, with the context's threads.
SpreadSource BigSpread(int len, int radix, int nfft, int offset, const BigWord* x, double* D,
                       const ProductContext& ctx);

// BigFromFftArray with the context's threads, its test seam, and the distance
// it measured folded into ctx.maxRoundingError (NoteGathered: a distance
// beyond the rounding limit is a fault at this product).
void BigGather(int len, int radix, int nfft, double* D, BigWord* out, ProductContext& ctx);

// result = (first nfft/2 + 1 digits of a) * (same of b) to len digits; D1 is left
// holding the transform of a. result may be a or b.
void BigProduct(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result, int nfft,
                double* D1, double* D2, ProductContext& ctx);
// result = (number held in H) * (up to nfft/2 + 1 digits of b from its first
// nonzero digit at or after offset, at their weights) to len digits; H unchanged.
// result may be b. Returns whether the product was taken whole: a checked
// one that fails its check is taken in parts, which work in the context's
// array that is neither H nor D as well, so a transform held there is lost.
bool BigProductTransformed(int len, int radix, const double* H, int offset, const BigWord* b,
                           BigWord* result, int nfft, double* D, ProductContext& ctx);
// result = (first nfft/2 + 1 digits of a) squared to len digits. result may be a.
void BigSquare(int len, int radix, const BigWord* a, BigWord* result, int nfft, double* D,
               ProductContext& ctx);
// result = (number held in H, the transform of a's first nfft/2 + 1 digits)
// squared to len digits; H is consumed. A held transform cannot be squared
// in parts: when a checked square of H fails its check, a itself is
// squared, with H as the square's array. result is not a.
void BigSquareHeld(int len, int radix, double* H, const BigWord* a, BigWord* result, int nfft,
                   ProductContext& ctx);
// out = q - a b (first qCount digits of q, aCount of a, bCount of b) to
// outLen digits, exactly, from a cyclic product of transform length L, for
// a residual well below radix^(L + 5) in units of the last place of q or the
// product: a Newton step's, where the product's leading digits cancel
// against q. a has at most L/2 + 1 digits and is spread into DA, unless H
// holds its transform at L already (of exactly those digits); either way it
// is left held. b has at most 2L digits and is spread whole into DB; with H
// and DC, the product goes into DC (H copied there first) and DB is left
// holding b's transform. Returns false, out left undefined, for a residual
// it cannot settle, a checked one that fails its check (ctx.Checks(2L)), or
// a zero operand; then the residual must be taken another way. out is none
// of the numbers read, with room for L digits or more.
bool BigResidualProduct(int outLen, int radix, const BigWord* q, int qCount, const double* H,
                        const BigWord* a, int aCount, const BigWord* b, int bCount, BigWord* out,
                        int L, double* DA, double* DB, double* DC, ProductContext& ctx);
// out = q - a^2 in the same way, a with at most 2L digits spread whole into
// D, or held there (its whole transform at L) and then consumed.
bool BigResidualSquare(int outLen, int radix, const BigWord* q, int qCount, const BigWord* a,
                       int aCount, BigWord* out, int L, double* D, bool held, ProductContext& ctx);
// result = a * b for numbers of len = nfft + 2 digits, from three transform
// products (head x head, and the two head x tail cross products) in the
// context's three FftArrays; only the last places can differ from the exact
// product. result may be a or b; scratch is a fourth number, and checked
// products need ctx.crossProduct of len digits as a fifth.
void BigMul(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
            BigWord* scratch, int nfft, ProductContext& ctx);
// BigMul, the same digits, with b's words as work space once b is read: b is
// left undefined, and no ctx.crossProduct is needed. result is not b.
void BigMulConsumingB(int len, int radix, const BigWord* a, BigWord* b, BigWord* result,
                      BigWord* scratch, int nfft, ProductContext& ctx);

}  // namespace wexal

// ---- Newton reciprocal and square root ----

namespace wexal {

// What a Newton driver reports after each step, for callers that want to
// watch the schedule (tests); the drivers work the same without it.
struct NewtonObserver {
    // Called with the step's precision d, working length f, its estimate of
    // the accuracy it started from, and whether the schedule accepted it.
    void (*step)(void* context, int d, int f, int estimate, bool accepted) = nullptr;
    void* context = nullptr;
};

// A Newton driver gives up once its schedule has rejected this many steps
// in a row (a step is repeated at most once when the products are sound),
// reports ArithmeticFault::kConvergence and returns kNewtonNoConvergence.
constexpr int kNewtonMostRejections = 3;
constexpr int kNewtonNoConvergence = -2;

// y = 1/x to len digits by Newton steps of doubling precision d = 4, 8, ...
// up to nfft; t and u are work numbers. Returns -1 (nothing written) when x
// is zero, kNewtonNoConvergence when the steps do not converge, else 0. All
// numbers are distinct arrays.
// The products use fftArray1 (which carries the held transform) and fftArray2
// of ctx, and fftArray3 where they are checked (their parts, and the product
// gathered aside).
int BigInv(int len, int radix, const BigWord* x, BigWord* y, BigWord* t, BigWord* u, int nfft,
           ProductContext& ctx, const NewtonObserver* observer = nullptr);
// s = sqrt(x) to len digits and v ~ 1/sqrt(x) to about half of them; u is a
// work number. The products use fftArray1 (which carries the held
// transform of v), fftArray2 and, where the context has it, fftArray3
// (checked products need it: their parts, and the products gathered aside,
// work there).
// Returns -1 (nothing written) when x is negative, kNewtonNoConvergence
// when the steps do not converge, else 0; for x = 0, s becomes zero and v is
// left alone. All numbers are distinct arrays.
int BigSqrt(int len, int radix, const BigWord* x, BigWord* s, BigWord* v, BigWord* u, int nfft,
            ProductContext& ctx, const NewtonObserver* observer = nullptr);
// The longest short length of the Newton steps of BigInv, BigSqrt and
// BigSqrtFrom for len digits with transforms of up to nfft doubles, about
// len/2, or the square root's seed digits when they are more: the digits of
// v that the root reads and writes (and of every product the steps gather
// aside).
int BigNewtonShortDigits(int len, int radix, int nfft);
// BigSqrt from an s and a v that already hold sqrt(x) and 1/sqrt(x) to at
// least sDigits and vDigits radix digits (relative to their values; 0 when
// not known): the steps that those digits make needless are left out.
// Numbers in s and v that are that accurate are used as they are; otherwise
// both are seeded afresh. Every digit count gives s to the same accuracy.
int BigSqrtFrom(int len, int radix, const BigWord* x, BigWord* s, BigWord* v, BigWord* u, int nfft,
                int sDigits, int vDigits, ProductContext& ctx,
                const NewtonObserver* observer = nullptr);

// One reciprocal step at precision d and working length f: refines y in
// place and returns the estimate of the accuracy (in radix digits) y had.
int BigInvStep(int f, int radix, const BigWord* x, BigWord* y, BigWord* t, BigWord* u, int d,
               ProductContext& ctx);
// One square-root step: refines s and v in place and returns the estimate.
// marker holds the transform length at which fftArray1 holds the transform
// of v (0 for none) and is updated.
int BigSqrtStep(int f, int radix, const BigWord* x, BigWord* s, BigWord* v, BigWord* u, int d,
                ProductContext& ctx, int& marker);

// The number of radix digits a double is taken to be worth: the smallest
// power of two k >= 2 with radix^k >= 2^52, or limit if that comes first.
int BigSeedDigits(int radix, int limit);
// The first m digits as a double, in [1, radix) for a normalised number.
double BigLeadingValue(int m, int radix, const BigWord* digits);
// Writes m digits of value (a value of radix or more gives all radix - 1).
void BigDigitsFromDouble(int m, int radix, double value, BigWord* digits);
// y ~ 1/x from a double, m digits.
void BigInvSeed(int m, int radix, const BigWord* x, BigWord* y);
// s ~ sqrt(x) and v ~ 1/sqrt(x) from doubles, m digits each.
void BigSqrtSeed(int m, int radix, const BigWord* x, BigWord* s, BigWord* v);

}  // namespace wexal
