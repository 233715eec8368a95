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

// Whether BigMul of nfft doubles takes the half products: the context's
// arrays are shorter than its whole products need.
bool TakesHalves(int nfft, const ProductContext& ctx);
// Ends the process when products of nfft doubles do not fit the context's
// arrays (in every build: a product must never write past them).
void RequireArrays(int nfft, const ProductContext& ctx);

// BigMul from the half products (BigMul.cpp's three products, each from a
// cyclic and a negacyclic product of nfft/2 doubles), word for word the
// whole products' result: unchecked lengths only. bWork as for
// BigMulInParts; without it, result must not be a, or ctx.crossProduct
// must be there (len digits).
void BigMulByHalves(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                    BigWord* scratch, int nfft, ProductContext& ctx, BigWord* bWork);

// BigMulByHalves's products: the head product into scratch (len digits),
// the cross products into cross at their length, max(len/2 + 1, len - i)
// digits for the tail start i, as the whole products gather them, and W of
// the head product into wHeadStore's words (len digits, not a nor scratch;
// b or cross once b is read); cross is written once a and b are read.
void BigMulProductsByHalves(int len, int radix, const BigWord* a, const BigWord* b,
                            BigWord* cross, BigWord* scratch, int nfft, ProductContext& ctx,
                            BigWord* wHeadStore);

// BigProduct (and, with b = a, BigSquare) from the half products, into
// result at len digits, word for word the whole product's gather: the
// context's three arrays, of nfft/2 + 2 doubles, hold the halves, the
// digits gathered from them and their combination, and none is left
// holding a transform. Unchecked lengths only; result may be a or b.
// With bOffset, b's digits from its first nonzero one at or after bOffset,
// at their weights (BigProductTransformed's operand).
void BigProductByHalves(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                        int nfft, ProductContext& ctx, int bOffset = 0);

}  // namespace wexal::detail
