// The word of a BigReal (bignum.h), on its own for the files compiled for
// one instruction set, which include nothing with inline functions of
// external linkage.
#pragma once

#include <cstdint>

namespace wexal {

// One word of a BigReal. A digit of radix 10000 needs 14 bits; 16 bits hold
// it with the headroom the operations need for the values they leave in a
// number's words on the way: a sum digit before its carry (up to
// 2 radix - 1 in the additions, radix + 1 in the gather's vector carries)
// and a digit a borrow has taken below zero (down to -3 in the gather,
// -1 in the subtractions). Signed, as the sign word and those negative
// values are; so the radix is at most kLargestRadix, where 2 radix - 1
// still fits.
using BigWord = int16_t;
constexpr int kLargestRadix = 1 << 14;

}  // namespace wexal
