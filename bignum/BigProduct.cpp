// The transform products of the Newton steps: BigProduct, BigProductTransformed,
// BigSquare and BigSquareTransformed.
#include <cassert>

#include "bignum/bignum.h"

namespace wexal {

void BigProduct(int n, int radix, const int32_t* a, const int32_t* b, int32_t* result, int nfft,
                double* D1, double* D2, int32_t* fftIndex, double* fftTable) {
    BigToFftArray(n, radix, nfft, 0, a, D1);
    BigToFftArray(n, radix, nfft, 0, b, D2);
    FftMulPair(nfft, D1, D2, fftIndex, fftTable);
    BigFromFftArray(n, radix, nfft, D2, result);
}

void BigProductTransformed(int n, int radix, const double* H, int offset, const int32_t* b,
                           int32_t* result, int nfft, double* D, int32_t* fftIndex,
                           double* fftTable) {
    // Start the spread at a nonzero digit: the wrap element, which carries
    // the sign of the product, must not be zero unless the product is.
    int s = offset;
    while (s < n && b[kFirstDigitWord + s] == 0)
        ++s;
    BigToFftArray(n, radix, nfft, s, b, D);
    FftMulHeld(nfft, H, D, fftIndex, fftTable);
    BigFromFftArray(n, radix, nfft, D, result);
}

void BigSquare(int n, int radix, const int32_t* a, int32_t* result, int nfft, double* D,
               int32_t* fftIndex, double* fftTable) {
    BigToFftArray(n, radix, nfft, 0, a, D);
    FftSquare(nfft, D, fftIndex, fftTable);
    BigFromFftArray(n, radix, nfft, D, result);
}

void BigSquareTransformed(int n, int radix, double* H, int32_t* result, int nfft, int32_t* fftIndex,
                          double* fftTable) {
    FftSquareHeld(nfft, H, fftIndex, fftTable);
    BigFromFftArray(n, radix, nfft, H, result);
}

}  // namespace wexal
