// The serial double-precision gather, kept as the oracle of BigFromFftArray.
// It takes the wrap element apart and weighs the tail below the last digit
// with the same arithmetic as BigFromFftArray, so it cross-checks only the
// carries of the places in between: its three-place chain in doubles
// against the integer carry blocks, scalar and vector, on any team.
#pragma once

#include <cstdint>

namespace wexal::test {

// Gathers the backward-transformed product in D into out (len digits) exactly as
// BigFromFftArray must: same digits, sign and exponent. Overwrites D[1] and D[nfft + 1].
// Returns the largest distance from the nearest integer of the scaled
// coefficients it reads below place 0 (BigFromFftArray's rounding guard).
double ReferenceFromFftArray(int len, int radix, int nfft, double* D, int32_t* out);

}  // namespace wexal::test
