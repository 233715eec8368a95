// Products of two operands of up to M + 1 digits from two products of
// transform length M (BigHalfProduct.cpp): a cyclic one, modulo
// radix^M - 1, and a negacyclic one, modulo radix^M + 1 (fft/fft.h's
// FftNegacyclicForward), whose arrays take M + 2 doubles where the product
// whole takes 2M + 2; private to bignum/.
#pragma once

#include "bignum/bignum.h"

namespace wexal::detail {

// out = the exact product of the up to M + 1 digits of a from digit aOffset
// (aLen digits in all) and those of b from bOffset, as a number of 2M + 2
// digits (every place of the product kept; normalised, leading digit
// nonzero, or zero in normal form). M is a power of two, at least
// 16; D1, D2 and D3 are arrays of M + 2 doubles, out none of them nor an
// operand. The coefficients of both products are measured: returns the
// largest distance of one from its integer (infinite for one that is not
// a number), and the caller decides what it holds; out is written either way.
double BigHalfProduct(int radix, const BigWord* a, int aOffset, int aLen, const BigWord* b,
                      int bOffset, int bLen, int M, BigWord* out, double* D1, double* D2,
                      double* D3, const ProductContext& ctx);

}  // namespace wexal::detail
