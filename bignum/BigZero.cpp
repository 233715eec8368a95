// BigZero and BigOne: the two constants every iteration starts from.
#include <cassert>

#include "bignum/bignum.h"

namespace wexal {

void BigZero(int len, int /*radix*/, int32_t* x) {
    assert(len >= 1);
    for (int i = 0; i < len + 2; ++i)
        x[i] = 0;
}

void BigOne(int len, int /*radix*/, int32_t* x) {
    assert(len >= 1);
    x[kSignWord] = 1;
    x[kExponentWord] = 0;
    x[kFirstDigitWord] = 1;
    for (int i = 1; i < len; ++i)
        x[kFirstDigitWord + i] = 0;
}

}  // namespace wexal
