// The products in parts (PartProducts.cpp), which the products of
// bignum.h take above the context's largest whole transform; private to
// bignum/. They take the same arguments as those products and use the
// context's third FftArray besides the arrays they are given.
#pragma once

#include <cstdint>

#include "bignum/bignum.h"

namespace wexal::detail {

void BigProductInParts(int n, int radix, const int32_t* a, const int32_t* b, int32_t* result,
                       int nfft, double* D1, double* D2, ProductContext& ctx);
void BigProductTransformedInParts(int n, int radix, const double* H, int offset, const int32_t* b,
                                  int32_t* result, int nfft, double* D, ProductContext& ctx);
void BigSquareInParts(int n, int radix, const int32_t* a, int32_t* result, int nfft, double* D,
                      ProductContext& ctx);
void BigMulInParts(int n, int radix, const int32_t* a, const int32_t* b, int32_t* result,
                   int32_t* scratch, int nfft, ProductContext& ctx);

}  // namespace wexal::detail
