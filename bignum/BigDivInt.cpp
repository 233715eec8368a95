// BigDivInt: a number divided by a 32-bit integer, truncated to len digits.
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"

namespace wexal {

// Long division in doubles. Each partial dividend is an integer plus one
// half, at least 0.5/k away from a multiple of k, so truncating its product
// with the rounded reciprocal 1/k gives the exact quotient digit; the
// remainder then comes out exact as well (all values stay below 2^53).
void BigDivIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out) {
    const double rk = 1.0 / k;
    const int32_t exponent = x[0];
    const int32_t* xd = x + 1;
    int32_t* od = out + 1;
    // Gather leading digits until they reach the divisor; past the last digit
    // x continues with zeros.
    double r = 0.0;
    int i = 0;
    do {
        r *= radix;
        ++i;
        if (i <= len) r += xd[i - 1];
    } while (r < k);
    double t = r + 0.5;
    double q = std::trunc(t * rk);
    double remainder = std::trunc(t - q * k);
    od[0] = int32_t(q);
    out[0] = exponent - (i - 1);
    for (int j = 1; j < len; ++j) {
        const int next = i - 1 + j;
        t = remainder * radix + (next < len ? xd[next] : 0) + 0.5;
        q = std::trunc(t * rk);
        remainder = std::trunc(t - q * k);
        od[j] = int32_t(q);
    }
}

int BigDivInt(int len, int radix, const int32_t* x, int32_t k, int32_t* out) {
    assert(len >= 1);
    if (k == 0) return -1;
    int sign = x[kSignWord];
    double divisor = double(k);
    if (k < 0) {
        sign = -sign;
        divisor = -divisor;
    }
    if (x[kSignWord] == 0) {
        BigZero(len, radix, out);
        return 0;
    }
    BigDivIntMagnitude(len, double(radix), x + kExponentWord, divisor, out + kExponentWord);
    out[kSignWord] = sign;
    return 0;
}

}  // namespace wexal
