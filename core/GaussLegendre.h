// The Gauss-Legendre iteration that gives pi, on the numbers of one run: the
// initial step, the iterations with their rescale and the shortcut of the
// last one, the final combination, and the table of the last digits. The run
// (ComputePi.cpp) owns the numbers, the product context and its checks, and
// reports the progress; nothing here allocates, prints or knows of files.
//
// The numbers are BigReals of len = nfft + 2 radix-10000 digits, where nfft,
// the setting's radix digits, is also the length of the run's longest
// transforms. The run holds the squares of the sequences scaled by a power
// of two, so that each iteration needs one product and one square root:
// aSq = 2^(r+3) a^2, bSq = 2^(r+3) b^2, tSum = 4 t, and at the end
// pi = (aSq + bSq) / (tSum * scale).
#pragma once

#include <cstdint>

#include "bignum/bignum.h"

namespace wexal::detail {

// The radix of the numbers, and its decimal digits, for the text conversions.
inline constexpr int kRadix = 10000;
inline constexpr int kDecimalsPerDigit = 4;

// The exponent of aSq from which the run keeps the leading digit of aSq and
// bSq, and so of their root, at 10 or more.
inline constexpr int kRescaleExponent = 2;

// The six numbers of a run: the three of the iteration, delta (the last
// difference, and a work number where none is kept), each of
// BigWords(len) = nfft + 6 words (len = nfft + 2 digits); spare, the root's
// reciprocal v, kept from one iteration to the next, of BigWords(vLen)
// words (vLen = ReciprocalDigits, about half of len: v is never worked at
// more); and scratch, the work number of the products and roots, of nfft + 6
// words. No two are the same.
struct GaussLegendreNumbers {
    BigWord* aSq;
    BigWord* bSq;
    BigWord* tSum;
    BigWord* delta;
    BigWord* spare;
    BigWord* scratch;
    int vLen;
};

// The digits of spare (v) in a run whose numbers have nfft + 2 digits.
inline int ReciprocalDigits(int nfft) {
    return BigNewtonShortDigits(nfft + 2, kRadix, nfft);
}

// The iteration of one run of a digit setting, from the initial step to pi
// in aSq. Its products and Newton drivers use ctx (and report a fault
// through its seam); the caller checks the rounding after each stage.
class GaussLegendre {
  public:
    // What the iterations have reached.
    enum class Progress {
        kGoingOn,    // aSq and bSq agree in more digits than before
        kConverged,  // in more than half the working length: pi follows
        kDiverged,   // the agreement fell, tSum is zero, or too many loops
    };

    // rescaleExponent: the exponent of aSq from which the numbers are
    // rescaled (kRescaleExponent; tests choose another).
    GaussLegendre(int setting, const GaussLegendreNumbers& numbers, ProductContext& ctx,
                  int rescaleExponent = kRescaleExponent);

    // The first two Gauss-Legendre steps in closed form.
    void InitialStep();
    // One more iteration; Check() then judges it.
    void Iterate();
    // Counts the iteration just taken and says what the iterations have
    // reached: each about doubles the radix digits in which aSq and bSq
    // agree, which delta's exponent counts; they end once these exceed half
    // the working length.
    Progress Check();
    // The iterations taken and checked.
    int Iterations() const { return iterations_; }
    // pi = (aSq + bSq) / (tSum * scale), into aSq, but for its last two
    // digits (FixLastDigits).
    void FinalCombination();

  private:
    int setting_;
    int nfft_;
    GaussLegendreNumbers numbers_;
    ProductContext& ctx_;
    int rescaleExponent_;
    // The power of two by which the squares are scaled, times 4 for tSum.
    int scale_ = 4;
    int iterations_ = 0;
    int previousConvergence_ = 1;
};

}  // namespace wexal::detail
