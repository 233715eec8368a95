// BigMulInt: a number times a 32-bit integer, truncated to len digits.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

namespace {

// Digits lo .. hi - 1 of xd times k into od, from the last digit up, with
// no carry coming in; returns the carry out of digit lo. Every intermediate
// value is an integer plus one half, so truncating the product with the
// rounded reciprocal 1/B still yields the exact quotient: the true value lies
// at least 0.5/B away from an integer, far more than the rounding error of a
// double for values below 2^53.
double MultiplyDigits(int lo, int hi, double radix, const BigWord* xd, double k, BigWord* od) {
    const double rb = 1.0 / radix;
    double carry = 0.0;
    for (int j = hi - 1; j >= lo; --j) {
        const double t = xd[j] * k + carry + 0.5;
        carry = std::trunc(t * rb);
        od[j] = BigWord(t - carry * radix);
    }
    return carry;
}

// Adds carry (an integer below 2^53) into digit hi - 1 of od and passes on
// what overflows, digit by digit toward lo; returns what passes beyond lo.
double AddCarry(int lo, int hi, double radix, double carry, BigWord* od) {
    for (int j = hi - 1; j >= lo && carry != 0.0; --j) {
        const double t = od[j] + carry;
        carry = std::floor(t / radix);
        od[j] = BigWord(t - carry * radix);
    }
    return carry;
}

}  // namespace

// On a team the digits are cut into blocks, each multiplied on its own with
// no carry coming in; a carry is below k and, added into the last digit of
// the block above, passes on only through digits of radix - 1, so the
// blocks are settled from the last one up in a short serial pass. The digits
// are those of the serial loop: every value is an exact integer.
void BigMulIntMagnitude(int len, double radix, const BigWord* x, double k, BigWord* out,
                        ThreadTeam* team) {
    const double rb = 1.0 / radix;
    const int32_t exponent = ExponentAt(x);
    const BigWord* xd = x + (kFirstDigitWord - kExponentWord);
    BigWord* od = out + (kFirstDigitWord - kExponentWord);
    CountTraffic(TrafficKind::kScalars, int64_t{2} * len, int64_t{2} * len);
    const Exec exec = Exec{team}.For(len);
    const int blocks = exec.Parts(kCarryGrain);
    auto blockStart = [&](int b) { return int(int64_t(len) * b / blocks); };
    double carryOut[kMaxBlocks] = {};
    exec.ForEach(blocks, [&](int b) {
        carryOut[b] = MultiplyDigits(blockStart(b), blockStart(b + 1), radix, xd, k, od);
    });
    double carry = carryOut[blocks - 1];
    for (int b = blocks - 2; b >= 0; --b)
        carry = carryOut[b] + AddCarry(blockStart(b), blockStart(b + 1), radix, carry, od);
    // Number of radix digits of the final carry.
    int i = 0;
    for (double f = carry + 0.5; f > 1.0; f *= rb)
        ++i;
    SetExponentAt(out, exponent + i);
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
            SetExponentAt(out, ExponentAt(out) + 1);
        }
    }
    CountTraffic(TrafficKind::kScalars, int64_t{2} * (len - i), int64_t{2} * len);
    std::copy_backward(od, od + len - i, od + len);
    for (int j = i - 1; j >= 0; --j) {
        const double t = carry + 0.5;
        carry = std::trunc(t * rb);
        od[j] = BigWord(t - carry * radix);
    }
}

void BigMulInt(int len, int radix, const BigWord* x, int32_t k, BigWord* out, ThreadTeam* team) {
    assert(len >= 1);
    int sign = BigSign(x);
    double factor = double(k);
    if (k < 0) {
        sign = -sign;
        factor = -factor;
    } else if (k == 0) {
        sign = 0;
    }
    BigMulIntMagnitude(len, double(radix), x + kExponentWord, factor, out + kExponentWord, team);
    SetBigSign(out, sign);
    if (sign == 0) SetBigExponent(out, 0);
}

}  // namespace wexal
