// Double-precision seeds of the Newton iterations.
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"

namespace wexal {

int BigSeedDigits(int radix, int limit) {
    int k = 1;
    double p = radix;
    do {
        p *= p;
        k *= 2;
    } while (p * 0x1p-52 < 1.0 && k < limit);
    return k;
}

double BigLeadingValue(int m, int radix, const BigWord* digits) {
    const double rinv = 1.0 / radix;
    double v = 0.0;
    for (int j = m - 1; j >= 0; --j)
        v = v * rinv + digits[j];
    return v;
}

// Digits beyond the precision of a double come out as whatever the last
// bits give; the first Newton step discards them.
void BigDigitsFromDouble(int m, int radix, double value, BigWord* digits) {
    for (int j = 0; j < m; ++j) {
        double q = std::trunc(value);
        if (q >= radix) {
            q = radix - 1;
            value = radix;
        }
        digits[j] = BigWord(q);
        value = (value - q) * radix;
    }
}

void BigInvSeed(int m, int radix, const BigWord* x, BigWord* y) {
    SetBigSign(y, BigSign(x));
    int32_t e = -BigExponent(x);
    double t = 1.0 / BigLeadingValue(m, radix, x + kFirstDigitWord);
    while (t < 1.0) {
        t *= radix;
        --e;
    }
    SetBigExponent(y, e);
    BigDigitsFromDouble(m, radix, t, y + kFirstDigitWord);
}

void BigSqrtSeed(int m, int radix, const BigWord* x, BigWord* s, BigWord* v) {
    SetBigSign(s, 1);
    SetBigSign(v, 1);
    int32_t e = BigExponent(x);
    double a = BigLeadingValue(m, radix, x + kFirstDigitWord);
    // An even exponent halves exactly; an odd one lends a radix digit to a.
    if (e % 2 != 0) {
        --e;
        a *= radix;
    }
    e /= 2;
    double r = std::sqrt(a);
    if (r < 1.0) {
        --e;
        r *= radix;
    }
    SetBigExponent(s, e);
    BigDigitsFromDouble(m, radix, r, s + kFirstDigitWord);
    e = -e;
    double t = 1.0 / r;
    while (t < 1.0) {
        t *= radix;
        --e;
    }
    SetBigExponent(v, e);
    BigDigitsFromDouble(m, radix, t, v + kFirstDigitWord);
}

}  // namespace wexal
