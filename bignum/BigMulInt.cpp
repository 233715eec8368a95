// BigMulInt: a number times a 32-bit integer, truncated to len digits.
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

// Every intermediate value is an integer plus one half, so truncating the
// product with the rounded reciprocal 1/B still yields the exact quotient:
// the true value lies at least 0.5/B away from an integer, far more than the
// rounding error of a double for values below 2^53.
namespace {

// Digits lo .. hi - 1 of the magnitude x times k into od, from the lowest
// up, from no carry in; returns the carry out of digit lo.
double MulIntDigits(int lo, int hi, double radix, const int32_t* xd, double k, int32_t* od) {
    const double rb = 1.0 / radix;
    double carry = 0.0;
    for (int j = hi - 1; j >= lo; --j) {
        const double t = xd[j] * k + carry + 0.5;
        carry = std::trunc(t * rb);
        od[j] = int32_t(t - carry * radix);
    }
    return carry;
}

// Puts the carry out of digit 0 in front of the len digits of od, moving
// them down (the lowest fall off), and sets the exponent.
void PlaceFinalCarry(int len, double radix, int32_t exponent, double carry, int32_t* out) {
    const double rb = 1.0 / radix;
    int32_t* od = out + 1;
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

}  // namespace

void BigMulIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out) {
    const double carry = MulIntDigits(0, len, radix, x + 1, k, out + 1);
    PlaceFinalCarry(len, radix, x[0], carry, out);
}

// On a team: blocks of digits, each from no carry in, then from the last
// block up each block's carry goes into the block above, as far as it runs
// (the digits in 0 .. radix-1 of a value are unique, so this is the serial
// result). Each block reads only the digits it writes, so out may be x.
void BigMulIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out,
                        ThreadTeam* team) {
    const Exec exec = Exec{team}.For(len);
    if (exec.team == nullptr) return BigMulIntMagnitude(len, radix, x, k, out);
    const int32_t exponent = x[0];
    const int32_t* xd = x + 1;
    int32_t* od = out + 1;
    const int blocks = exec.Parts(kCarryGrain);
    auto blockStart = [&](int b) { return int(int64_t(len) * b / blocks); };
    double blockCarry[kMaxBlocks];
    exec.ForEach(blocks, [&](int b) {
        blockCarry[b] = MulIntDigits(blockStart(b), blockStart(b + 1), radix, xd, k, od);
    });
    const auto R = int64_t(radix);
    int64_t carry = 0;
    for (int b = blocks - 1; b >= 0; --b) {
        for (int j = blockStart(b + 1) - 1; carry != 0 && j >= blockStart(b); --j) {
            const int64_t v = od[j] + carry;
            carry = v / R;
            od[j] = int32_t(v - carry * R);
        }
        carry += int64_t(blockCarry[b]);
    }
    PlaceFinalCarry(len, radix, exponent, double(carry), out);
}

void BigMulInt(int len, int radix, const int32_t* x, int32_t k, int32_t* out, ThreadTeam* team) {
    assert(len >= 1);
    int sign = x[kSignWord];
    double factor = double(k);
    if (k < 0) {
        sign = -sign;
        factor = -factor;
    } else if (k == 0) {
        sign = 0;
    }
    BigMulIntMagnitude(len, double(radix), x + kExponentWord, factor, out + kExponentWord, team);
    out[kSignWord] = sign;
    if (sign == 0) out[kExponentWord] = 0;
}

}  // namespace wexal
