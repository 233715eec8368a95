// BigMulInt: a number times a 32-bit integer, truncated to len digits.
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"

namespace wexal {

// Every intermediate value is an integer plus one half, so truncating the
// product with the rounded reciprocal 1/B still yields the exact quotient:
// the true value lies at least 0.5/B away from an integer, far more than the
// rounding error of a double for values below 2^53.
void BigMulIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out) {
    const double rb = 1.0 / radix;
    const int32_t exponent = x[0];
    const int32_t* xd = x + 1;
    int32_t* od = out + 1;
    double carry = 0.0;
    for (int j = len - 1; j >= 0; --j) {
        const double t = xd[j] * k + carry + 0.5;
        carry = std::trunc(t * rb);
        od[j] = int32_t(t - carry * radix);
    }
    // Number of radix digits of the final carry.
    int i = 0;
    for (double f = carry + 0.5; f > 1.0; f *= rb)
        ++i;
    out[0] = exponent + i;
    if (i == 0) return;
    // Only for very short numbers: the carry itself has more digits than fit,
    // and loses its lowest ones with rounding. Rounding up can reach a power
    // of the radix, one digit more than room is left for; that power is then
    // 1 at the next exponent.
    if (i > len) {
        while (i > len) {
            carry = std::trunc(carry * rb + 0.5);
            --i;
        }
        if (carry >= std::pow(radix, i)) {
            carry = std::trunc(carry * rb + 0.5);
            ++out[0];
        }
    }
    for (int j = len - 1; j >= i; --j)
        od[j] = od[j - i];
    for (int j = i - 1; j >= 0; --j) {
        const double t = carry + 0.5;
        carry = std::trunc(t * rb);
        od[j] = int32_t(t - carry * radix);
    }
}

void BigMulInt(int len, int radix, const int32_t* x, int32_t k, int32_t* out) {
    assert(len >= 1);
    int sign = x[kSignWord];
    double factor = double(k);
    if (k < 0) {
        sign = -sign;
        factor = -factor;
    } else if (k == 0) {
        sign = 0;
    }
    BigMulIntMagnitude(len, double(radix), x + kExponentWord, factor, out + kExponentWord);
    out[kSignWord] = sign;
    if (sign == 0) out[kExponentWord] = 0;
}

}  // namespace wexal
