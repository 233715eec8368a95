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

double BigLeadingValue(int m, int radix, const int32_t* digits) {
    const double rinv = 1.0 / radix;
    double v = 0.0;
    for (int j = m - 1; j >= 0; --j)
        v = v * rinv + digits[j];
    return v;
}

// Digits beyond the precision of a double come out as whatever the last
// bits give; the first Newton step discards them.
void BigDigitsFromDouble(int m, int radix, double value, int32_t* digits) {
    for (int j = 0; j < m; ++j) {
        double q = std::trunc(value);
        if (q >= radix) {
            q = radix - 1;
            value = radix;
        }
        digits[j] = int32_t(q);
        value = (value - q) * radix;
    }
}

void BigInvSeed(int m, int radix, const int32_t* x, int32_t* y) {
    y[kSignWord] = x[kSignWord];
    int32_t e = -x[kExponentWord];
    double t = 1.0 / BigLeadingValue(m, radix, x + kFirstDigitWord);
    while (t < 1.0) {
        t *= radix;
        --e;
    }
    y[kExponentWord] = e;
    BigDigitsFromDouble(m, radix, t, y + kFirstDigitWord);
}

void BigSqrtSeed(int m, int radix, const int32_t* x, int32_t* s, int32_t* v) {
    s[kSignWord] = 1;
    v[kSignWord] = 1;
    int32_t e = x[kExponentWord];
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
    s[kExponentWord] = e;
    BigDigitsFromDouble(m, radix, r, s + kFirstDigitWord);
    e = -e;
    double t = 1.0 / r;
    while (t < 1.0) {
        t *= radix;
        --e;
    }
    v[kExponentWord] = e;
    BigDigitsFromDouble(m, radix, t, v + kFirstDigitWord);
}

}  // namespace wexal
