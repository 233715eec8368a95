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
// lies within the context's limit of its integer. A pass of its own over
// D, for products whose result has nowhere else to go before the check.
bool WholeHolds(int nfft, const double* D, const ProductContext& ctx);
// BigFromFftArray after the context's seam (beforeGather), with its
// threads and kernel level: the gather of every product; returns the
// largest distance of a coefficient it read from its integer.
double MeasuredGather(int len, int radix, int nfft, double* D, BigWord* out,
                      const ProductContext& ctx);
// Gathers the backward-transformed whole product in D into out (len digits)
// and returns whether it holds. An unchecked product always does (this is
// BigGather). A checked one is measured by the gather itself, in the same
// pass that rounds and carries: it holds when every coefficient the gather
// read (all that reach the len digits) lies within the context's limit of
// its integer, and only then does its distance go into
// ctx.maxRoundingError. When it fails, out's digits are spoilt: out must
// not be a number the product is taken again from.
bool GatherWhole(int len, int radix, int nfft, double* D, BigWord* out, ProductContext& ctx);
// GatherWhole for a result that may be an operand: a checked product is
// gathered into ctx.crossProduct where it is there, and otherwise checked
// by WholeHolds before it is gathered into result. Returns the number that
// holds the product (result or ctx.crossProduct), or nullptr when it fails
// its check; result is then left as it was.
BigWord* GatherWholeAside(int len, int radix, int nfft, double* D, BigWord* result,
                          ProductContext& ctx);
// GatherWholeAside, the product then copied into result where it went
// aside; with operandResult false (result is not an operand) GatherWhole.
bool GatherWholeInto(int len, int radix, int nfft, double* D, BigWord* result, bool operandResult,
                     ProductContext& ctx);

// While it lives, the checked products whose result is one of their
// operands are gathered aside into words (the context's crossProduct), and
// the context's own is restored after it. The Newton steps name storage
// that is free while such a product is taken: the words of an FftArray
// the product does not use, or the part of one beyond a shorter product's
// elements. Without words (nullptr) the context is left as it is.
class GatheredAside {
  public:
    GatheredAside(ProductContext& ctx, BigWord* words) : ctx_(ctx), kept_(ctx.crossProduct) {
        if (words != nullptr) ctx.crossProduct = words;
    }
    ~GatheredAside() { ctx_.crossProduct = kept_; }
    GatheredAside(const GatheredAside&) = delete;
    GatheredAside& operator=(const GatheredAside&) = delete;

  private:
    ProductContext& ctx_;
    BigWord* kept_;
};

// The words of FftArray D from its element from on, as the storage of a
// number (nullptr for no array).
inline BigWord* ArrayWords(double* D, int from = 0) {
    return D == nullptr ? nullptr : reinterpret_cast<BigWord*>(D + from);
}

void BigProductInParts(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                       int nfft, double* D1, double* D2, ProductContext& ctx);
void BigProductTransformedInParts(int len, int radix, const double* H, int offset, const BigWord* b,
                                  BigWord* result, int nfft, double* D, ProductContext& ctx);
void BigSquareInParts(int len, int radix, const BigWord* a, BigWord* result, int nfft, double* D,
                      ProductContext& ctx);
// bWork: b's words, which become work space once b is read (nullptr: b is
// kept, and ctx.crossProduct of len digits holds a cross product instead).
void BigMulInParts(int len, int radix, const BigWord* a, const BigWord* b, BigWord* result,
                   BigWord* scratch, int nfft, ProductContext& ctx, BigWord* bWork = nullptr);

}  // namespace wexal::detail
