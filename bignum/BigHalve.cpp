// BigHalve: a number divided by two, digit by digit (the radix must be even).
#include <cassert>

#include "bignum/bignum.h"

namespace wexal {

// A leading digit 1 merges into the next digit, so the half keeps len
// significant digits and is exact; otherwise the half unit of an odd last
// digit is dropped.
void BigHalve(int len, int radix, const int32_t* x, int32_t* out) {
    assert(len >= 1 && radix % 2 == 0);
    const int32_t sign = x[kSignWord];
    const int f = x[kFirstDigitWord] == 1 ? 1 : 0;
    const int32_t exponent = x[kExponentWord] - f;
    const int32_t* xd = x + kFirstDigitWord;
    int32_t* od = out + kFirstDigitWord;
    int remainder = f;
    for (int j = 0; j <= len - 1 - f; ++j) {
        const int c = xd[j + f] + (remainder ? radix : 0);
        od[j] = c / 2;
        remainder = c % 2;
    }
    if (f == 1) od[len - 1] = remainder ? radix / 2 : 0;
    out[kSignWord] = sign;
    out[kExponentWord] = exponent;
}

}  // namespace wexal
