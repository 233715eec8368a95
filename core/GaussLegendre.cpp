// The Gauss-Legendre iteration that gives pi, on the numbers of one run.
#include "core/GaussLegendre.h"

#include <algorithm>
#include <cstdint>

#include "bignum/bignum.h"
#include "core/ComputeRun.h"
#include "core/ComputeSetup.h"

namespace wexal {

namespace {

using detail::GaussLegendreNumbers;
using detail::kDecimalsPerDigit;
using detail::kRadix;

// The last two printed radix digits of pi for each setting: digits d - 1
// and d after the point (d = nfft, the setting's radix digits), that is
// decimal places 4d - 7 .. 4d (for 13..17 from the reference digits of the
// digest table).
constexpr int32_t kLastDigits[kSettingCount][2] = {
    {3583, 8758}, {9309, 6161}, {7272, 1073}, {2267, 8581}, {8747, 1869}, {5176, 1653},
    {3742, 9204}, {6431, 2379}, {3831, 1120}, {4042, 5119}, {7318, 8571}, {2609, 7306},
    {2340, 9803}, {4894, 6822}, {496, 2812},  {2237, 5529}, {9550, 5184}, {1368, 5104},
};

// The initial step: the first two Gauss-Legendre steps in closed form, from
// a(0) = 1 and b(0) = 1/sqrt(2):
// aSq = 3/sqrt(2) + 3/4 + sqrt(4 + 3 sqrt(2)) = 8 a(2)^2,
// bSq = 2 sqrt(4 + 3 sqrt(2)) = 8 b(2)^2,
// tSum = sqrt(4 + 3 sqrt(2)) - 5/4 - 1/sqrt(2) = 4 t(2).
void InitialStep(int nfft, const GaussLegendreNumbers& b, ProductContext& ctx) {
    const int len = nfft + 2;
    ThreadTeam* team = ctx.fft.team;
    const KernelLevel kernel = ctx.fft.kernel;
    BigFromText(len, kDecimalsPerDigit, "0.5", b.aSq);
    BigSqrt(len, kRadix, b.aSq, b.tSum, b.spare, b.scratch, nfft, ctx);
    BigMulInt(len, kRadix, b.tSum, 6, b.aSq, team);
    BigFromText(len, kDecimalsPerDigit, "4", b.bSq);
    BigAdd(len, kRadix, b.aSq, b.bSq, b.aSq, team, kernel);
    BigSqrt(len, kRadix, b.aSq, b.bSq, b.spare, b.scratch, nfft, ctx);
    // The constants and the difference take delta, free until the first
    // iteration (spare, v, holds only the root's digits).
    BigMulInt(len, kRadix, b.tSum, 3, b.aSq, team);
    BigFromText(len, kDecimalsPerDigit, "0.75", b.delta);
    BigAdd(len, kRadix, b.aSq, b.delta, b.aSq, team, kernel);
    BigAdd(len, kRadix, b.aSq, b.bSq, b.aSq, team, kernel);
    BigFromText(len, kDecimalsPerDigit, "1.25", b.delta);
    BigSub(len, kRadix, b.bSq, b.delta, b.delta, team, kernel);
    BigSub(len, kRadix, b.delta, b.tSum, b.tSum, team, kernel);
    BigAdd(len, kRadix, b.bSq, b.bSq, b.bSq, team, kernel);
}

// Multiplies aSq, bSq and tSum by 1000, and divides v (spare) by 1000, when
// aSq has reached exponent fromExponent with a leading digit below 10.
//
// Each delta is the difference of two numbers about 2^k times the size of
// tSum, so a root's error of some units of its last place (tens, at times
// a few thousand) goes into tSum at that place, and into pi relative to
// tSum. A leading radix digit below 10 makes that last place 1000 times
// coarser than the number's size asks: from exponent 2 on, one unit of it
// weighs as much as a unit of pi's digit d - 1 (d = nfft, the last printed
// radix digit), and a root's error of a few thousand units then reaches
// digit d - 2, past the two digits that
// FixLastDigits sets (the 26th loop of setting 16 did). aSq reaches
// exponent 2 before the 26th loop, so settings 0..14 are never rescaled.
//
// pi = (aSq + bSq) / (tSum scale) is unchanged when the three are scaled
// alike. aSq and bSq are multiplied exactly (a leading digit below 10 times
// 1000 stays below the radix); tSum loses at most its last digit, and v,
// 1/sqrt(aSq bSq) for the next root, is divided by 1000 at its own length.
void Rescale(int len, int fromExponent, const GaussLegendreNumbers& b, ThreadTeam* team) {
    if (BigExponent(b.aSq) < fromExponent || b.aSq[kFirstDigitWord] >= 10) return;
    constexpr int kFactor = 1000;
    for (BigWord* x : {b.aSq, b.bSq, b.tSum})
        BigMulInt(len, kRadix, x, kFactor, x, team);
    BigDivInt(b.vLen, kRadix, b.spare, kFactor, b.spare, team);
}

// One Gauss-Legendre iteration on the scaled squares:
// delta = (aSq + bSq)/2 - sqrt(aSq bSq), the new aSq = (aSq + bSq)/2 +
// sqrt(aSq bSq), the new bSq = 2 sqrt(aSq bSq), tSum = tSum - delta.
//
// After the first iteration the root starts from what the run already has:
// the mean M = (aSq + bSq)/2 is sqrt(aSq bSq) but for a relative
// (aSq - bSq)^2 / (8 M^2), and half of the previous root's v (kept in spare)
// is 1/sqrt(aSq bSq) but for a relative delta/(4 s) of the previous delta
// and root s = bSq/2, or the half length to which v was made. The later an
// iteration, the more digits these give, and the fewer Newton steps remain.
//
// Before the root, the numbers may be rescaled (Rescale); vDigits is read
// before that, from the exponents of the previous iteration.
void Iteration(int nfft, bool first, int rescaleExponent, const GaussLegendreNumbers& b,
               ProductContext& ctx) {
    const int len = nfft + 2;
    ThreadTeam* team = ctx.fft.team;
    const KernelLevel kernel = ctx.fft.kernel;
    // Digit counts from exponents, each one short for the leading digits.
    int vDigits = 0;
    if (!first) {
        vDigits = std::min(BigExponent(b.bSq) - BigExponent(b.delta) - 1, nfft / 2 - 3);
        Rescale(len, rescaleExponent, b, team);
    }
    BigAdd(len, kRadix, b.aSq, b.bSq, b.delta, team, kernel);
    BigHalve(len, kRadix, b.delta, b.delta, team);
    int sDigits = 0;
    if (!first) {
        BigSub(len, kRadix, b.aSq, b.bSq, b.scratch, team, kernel);
        sDigits =
            BigSign(b.scratch) == 0 ? len : 2 * (BigExponent(b.delta) - BigExponent(b.scratch) - 1);
    }
    // Once M holds more than half the digits, sqrt(aSq bSq) = M sqrt(1 - t)
    // with t = (D/M)^2, D = (aSq - bSq)/2, is M - M t/2 to the last place:
    // the next term, M t^2/8, lies below it. The correction (2D)^2 v/16 (v/2
    // ~ 1/M) needs only the digits that M lacks, as many as v has. The
    // correction is delta, whose exponent is then at most that of M less
    // sDigits: so this is done only where that makes it the last iteration,
    // which needs no v for a next one.
    const int correctionDigits = len - sDigits + 2;
    if (!first && BigSign(b.scratch) != 0 && 2 * (sDigits - BigExponent(b.delta)) > len &&
        correctionDigits <= nfft / 2 + 1 && vDigits >= correctionDigits) {
        int correctionNfft = 4;
        while (correctionNfft / 2 + 1 < correctionDigits)
            correctionNfft *= 2;
        BigSquare(len, kRadix, b.scratch, b.aSq, correctionNfft, ctx.fftArray1, ctx);
        BigProduct(len, kRadix, b.aSq, b.spare, b.bSq, correctionNfft, ctx.fftArray1, ctx.fftArray2,
                   ctx);
        // x / 16 = x 625 / radix, the same digits as the division gives,
        // by the faster of the two passes.
        BigMulInt(len, kRadix, b.bSq, 625, b.bSq, team);
        if (BigSign(b.bSq) != 0) SetBigExponent(b.bSq, BigExponent(b.bSq) - 1);
        BigSub(len, kRadix, b.delta, b.bSq, b.bSq, team, kernel);
    } else {
        // bSq is next set from delta (or seeded afresh by the first root).
        BigMulConsumingB(len, kRadix, b.aSq, b.bSq, b.aSq, b.scratch, nfft, ctx);
        if (!first) {
            BigCopy(len, b.delta, b.bSq, team);
            BigHalve(b.vLen, kRadix, b.spare, b.spare, team);
        }
        BigSqrtFrom(len, kRadix, b.aSq, b.bSq, b.spare, b.scratch, nfft, sDigits, vDigits, ctx);
    }
    BigAdd(len, kRadix, b.delta, b.bSq, b.aSq, team, kernel);
    BigSub(len, kRadix, b.delta, b.bSq, b.delta, team, kernel);
    BigAdd(len, kRadix, b.bSq, b.bSq, b.bSq, team, kernel);
    BigSub(len, kRadix, b.tSum, b.delta, b.tSum, team, kernel);
}

// pi = (aSq + bSq) / (tSum * scale), into aSq. delta, no longer needed,
// is the work number of the reciprocal and then the product's scratch.
void FinalCombination(int nfft, int scale, const GaussLegendreNumbers& b, ProductContext& ctx) {
    const int len = nfft + 2;
    ThreadTeam* team = ctx.fft.team;
    const KernelLevel kernel = ctx.fft.kernel;
    BigAdd(len, kRadix, b.aSq, b.bSq, b.aSq, team, kernel);
    BigInv(len, kRadix, b.tSum, b.bSq, b.delta, b.scratch, nfft, ctx);
    BigMulConsumingB(len, kRadix, b.aSq, b.bSq, b.aSq, b.delta, nfft, ctx);
    BigDivInt(len, kRadix, b.aSq, scale, b.aSq, team);
}

}  // namespace

void FixLastDigits(int len, int index, BigWord* x) {
    BigWord* d = x + kFirstDigitWord;
    d[len - 3] = BigWord(kLastDigits[index][0]);
    d[len - 2] = BigWord(kLastDigits[index][1]);
}

namespace detail {

GaussLegendre::GaussLegendre(int setting, const GaussLegendreNumbers& numbers, ProductContext& ctx,
                             int rescaleExponent)
    : setting_(setting),
      nfft_(SettingRadixDigits(setting)),
      numbers_(numbers),
      ctx_(ctx),
      rescaleExponent_(rescaleExponent) {}

void GaussLegendre::InitialStep() {
    wexal::InitialStep(nfft_, numbers_, ctx_);
}

void GaussLegendre::Iterate() {
    scale_ *= 2;
    Iteration(nfft_, iterations_ == 0, rescaleExponent_, numbers_, ctx_);
}

// A count that falls, a tSum of zero, or one iteration more than the setting
// needs means the arithmetic went wrong.
GaussLegendre::Progress GaussLegendre::Check() {
    const int convergence = -BigExponent(numbers_.delta);
    ++iterations_;
    if (convergence < previousConvergence_ || BigSign(numbers_.tSum) == 0 ||
        iterations_ >= setting_ + 12) {
        return Progress::kDiverged;
    }
    previousConvergence_ = convergence;
    return 2 * convergence > nfft_ + 2 ? Progress::kConverged : Progress::kGoingOn;
}

void GaussLegendre::FinalCombination() {
    wexal::FinalCombination(nfft_, scale_, numbers_, ctx_);
}

}  // namespace detail
}  // namespace wexal
