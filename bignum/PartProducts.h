// The products in parts (PartProducts.cpp), which the checked products of
// bignum.h take when their whole product fails its check; private to
// bignum/. They take the same arguments as those products and use the
// context's third FftArray besides the arrays they are given.
#pragma once

#include <cstdint>

#include "bignum/bignum.h"

namespace wexal::detail {

// Whether a product of nfft doubles is taken whole first: always, unless
// it is checked and the context takes every checked product in parts.
inline bool TakeWholeFirst(int nfft, const ProductContext& ctx) {
    return !ctx.Checks(nfft) || ctx.wholeDistanceLimit >= 0;
}
// Whether the backward-transformed whole product in D may be gathered:
// always when it is not checked; when it is, whether every coefficient
// lies within the context's limit of its integer.
bool WholeHolds(int nfft, const double* D, const ProductContext& ctx);

void BigProductInParts(int n, int radix, const int32_t* a, const int32_t* b, int32_t* result,
                       int nfft, double* D1, double* D2, ProductContext& ctx);
void BigProductTransformedInParts(int n, int radix, const double* H, int offset, const int32_t* b,
                                  int32_t* result, int nfft, double* D, ProductContext& ctx);
void BigSquareInParts(int n, int radix, const int32_t* a, int32_t* result, int nfft, double* D,
                      ProductContext& ctx);
void BigMulInParts(int n, int radix, const int32_t* a, const int32_t* b, int32_t* result,
                   int32_t* scratch, int nfft, ProductContext& ctx);

}  // namespace wexal::detail
