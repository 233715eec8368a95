// The gather of a backward-transformed product, computed plainly as the
// oracle of BigFromFftArray: every coefficient rounded to its integer, the
// exact integer they make (GMP), rounded half up at the last place the
// gather gives. It shares nothing with the gather's code but the layout of
// the array.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bignum/bignum.h"

namespace wexal::test {

struct ReferenceGather {
    // The BigWords(len) words the gather must give.
    std::vector<BigWord> words;
    // The other neighbour, when the places below the last digit lie so near
    // half a unit of it that the gather's weighted sum in doubles of the
    // unrounded coefficients may round either way; empty otherwise.
    std::vector<BigWord> otherWords;
    // The largest distance from its integer of a coefficient the gather
    // reads: those of the places it gives and those below the last that a
    // double's 52 bits reach.
    double distance = 0;

    // Whether a gather's words are the product's.
    bool Accepts(const std::vector<BigWord>& got) const {
        return got == words || (!otherWords.empty() && got == otherWords);
    }
};

// A backward-transformed product D (nfft + 2 doubles: the exponent term,
// nfft/2 times each coefficient, coefficient nfft folded onto coefficient 0,
// and the wrap element, the leading product), its exact integer made once,
// and its gather into any number of digits of radix.
class ReferenceProduct {
  public:
    ReferenceProduct(int radix, int nfft, const double* D);
    ReferenceGather Gather(int len) const;

  private:
    struct Exact;
    int radix_, nfft_;
    double exponentTerm_, wrap_;
    std::vector<double> c_;
    std::vector<int64_t> r_;
    std::shared_ptr<Exact> exact_;
};

// ReferenceProduct(radix, nfft, D).Gather(len).
ReferenceGather ReferenceFromFftArray(int len, int radix, int nfft, const double* D);

}  // namespace wexal::test
