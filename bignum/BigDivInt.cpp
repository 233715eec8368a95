// BigDivInt: a number divided by a 32-bit integer, truncated to len digits.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

namespace {

// Long division in doubles. Each partial dividend is an integer plus one
// half, at least 0.5/k away from a multiple of k, so truncating its product
// with the rounded reciprocal 1/k gives the exact quotient digit; the
// remainder then comes out exact as well (all values stay below 2^53).
struct LongDivision {
    double radix;
    double k;
    double rk = 1.0 / k;

    // The quotient digit of remainder * radix + digit, and the new remainder.
    double Step(double& remainder, int digit) const {
        const double t = remainder * radix + digit + 0.5;
        const double q = std::trunc(t * rk);
        remainder = std::trunc(t - q * k);
        return q;
    }
};

// radix^m modulo k, for k below 2^32.
uint64_t PowerModulo(uint64_t radix, int m, uint64_t k) {
    uint64_t result = 1 % k;
    uint64_t base = radix % k;
    for (; m > 0; m >>= 1) {
        if (m & 1) result = result * base % k;
        base = base * base % k;
    }
    return result;
}

// The most digits of the dividend that a block of quotient digits reads
// beyond its own: k < 2^31 has at most that many radix digits for a radix
// of at least 2^8; divisions that look further ahead run on one thread.
constexpr int kMaxLookAhead = 4;

}  // namespace

// Quotient digit j (j >= 1) comes from dividend digit i - 1 + j and the
// remainder before it, where the first i digits of the dividend make up the
// first partial dividend. On a team the quotient digits are cut into
// blocks: first each block finds the remainder its dividend digits leave on
// their own (their value modulo k) and radix^(its length) modulo k, from
// which a short serial pass gives the remainder that enters every block;
// then each block divides from that remainder. Every value is an exact
// integer, so the digits are those of the serial loop. A block reads up to
// i - 1 dividend digits past its end, which the next block may overwrite
// when out is x: they are kept aside before the blocks write.
void BigDivIntMagnitude(int len, double radix, const BigWord* x, double k, BigWord* out,
                        ThreadTeam* team) {
    const LongDivision division{radix, k};
    const int32_t exponent = ExponentAt(x);
    const BigWord* xd = x + (kFirstDigitWord - kExponentWord);
    BigWord* od = out + (kFirstDigitWord - kExponentWord);
    // Gather leading digits until they reach the divisor; past the last digit
    // x continues with zeros.
    double r = 0.0;
    int i = 0;
    do {
        r *= radix;
        ++i;
        if (i <= len) r += xd[i - 1];
    } while (r < k);
    auto dividendDigit = [&](int j) { return i - 1 + j < len ? xd[i - 1 + j] : 0; };
    // The first quotient digit from the first partial dividend.
    double remainder = 0.0;
    {
        const double t = r + 0.5;
        const double q = std::trunc(t * division.rk);
        remainder = std::trunc(t - q * k);
        od[0] = BigWord(q);
    }
    SetExponentAt(out, exponent - (i - 1));
    if (len == 1) return;

    const int count = len - 1;  // quotient digits 1 .. len - 1
    const Exec exec = Exec{team}.For(count);
    const int blocks = i - 1 <= kMaxLookAhead ? exec.Parts(kCarryGrain) : 1;
    // The digits read, once more on a team (each block's remainder first),
    // and the quotient's written.
    CountTraffic(TrafficKind::kScalars, int64_t{2} * count * (blocks > 1 ? 2 : 1),
                 int64_t{2} * count);
    auto blockStart = [&](int b) { return 1 + int(int64_t(count) * b / blocks); };
    double entering[kMaxBlocks + 1];
    entering[0] = remainder;
    BigWord ahead[kMaxBlocks][kMaxLookAhead];
    if (blocks > 1) {
        double left[kMaxBlocks];
        exec.ForEach(blocks, [&](int b) {
            const int lo = blockStart(b);
            const int hi = blockStart(b + 1);
            double rest = 0.0;
            for (int j = lo; j < hi; ++j)
                division.Step(rest, dividendDigit(j));
            left[b] = rest;
            for (int a = 0; a < i - 1; ++a)
                ahead[b][a] = hi + a < len ? xd[hi + a] : 0;
        });
        const auto modulus = uint64_t(k);
        for (int b = 0; b + 1 < blocks; ++b) {
            const uint64_t power =
                PowerModulo(uint64_t(radix), blockStart(b + 1) - blockStart(b), modulus);
            entering[b + 1] = double((uint64_t(entering[b]) * power + uint64_t(left[b])) % modulus);
        }
    }
    exec.ForEach(blocks, [&](int b) {
        const int lo = blockStart(b);
        const int hi = blockStart(b + 1);
        double rest = entering[b];
        // The digits read past the block's end come from the copy.
        const int own = blocks > 1 ? std::max(lo, hi - (i - 1)) : hi;
        for (int j = lo; j < own; ++j)
            od[j] = BigWord(division.Step(rest, dividendDigit(j)));
        for (int j = own; j < hi; ++j)
            od[j] = BigWord(division.Step(rest, ahead[b][i - 1 + j - hi]));
    });
}

int BigDivInt(int len, int radix, const BigWord* x, int32_t k, BigWord* out, ThreadTeam* team) {
    assert(len >= 1);
    if (k == 0) return -1;
    int sign = BigSign(x);
    double divisor = double(k);
    if (k < 0) {
        sign = -sign;
        divisor = -divisor;
    }
    if (BigSign(x) == 0) {
        BigZero(len, radix, out);
        return 0;
    }
    BigDivIntMagnitude(len, double(radix), x + kExponentWord, divisor, out + kExponentWord, team);
    SetBigSign(out, sign);
    return 0;
}

}  // namespace wexal
