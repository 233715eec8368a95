// The serial double-precision gather, kept as the oracle of BigFromFftArray.
#pragma once

#include <cstdint>

namespace wexal::test {

// Gathers the backward-transformed product in D into out (n digits) exactly as
// BigFromFftArray must: same digits, sign and exponent. Overwrites D[1] and D[nfft + 1].
// Returns the largest distance from the nearest integer of the scaled
// coefficients it reads below place 0 (BigFromFftArray's rounding guard).
double ReferenceFromFftArray(int n, int radix, int nfft, double* D, int32_t* out);

}  // namespace wexal::test
