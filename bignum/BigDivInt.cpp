// BigDivInt: a number divided by a 32-bit integer, truncated to len digits.
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

// Long division in doubles. Each partial dividend is an integer plus one
// half, at least 0.5/k away from a multiple of k, so truncating its product
// with the rounded reciprocal 1/k gives the exact quotient digit; the
// remainder then comes out exact as well (all values stay below 2^53).
namespace {

// The digit a division reads at step j (from step 1 on): digit i - 1 + j of
// x, zero past its last.
struct DivisionInput {
    const int32_t* xd;
    int len;
    int i;
    int32_t operator()(int j) const {
        const int next = i - 1 + j;
        return next < len ? xd[next] : 0;
    }
};

// Quotient digits lo .. hi - 1 into od from the remainder before digit lo;
// returns the remainder after digit hi - 1. read(j) is the digit step j
// brings down; od may be null (only the remainder).
template <class Read>
double DivideDigits(int lo, int hi, double radix, double k, double remainder, const Read& read,
                    int32_t* od) {
    const double rk = 1.0 / k;
    for (int j = lo; j < hi; ++j) {
        const double t = remainder * radix + read(j) + 0.5;
        const double q = std::trunc(t * rk);
        remainder = std::trunc(t - q * k);
        if (od != nullptr) od[j] = int32_t(q);
    }
    return remainder;
}

}  // namespace

void BigDivIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out) {
    BigDivIntMagnitude(len, radix, x, k, out, nullptr);
}

// On a team, the steps after the first are cut into blocks. The remainder
// that enters a block is the one that entered the block before it, times
// radix^m (m that block's digits), plus that block's digits taken as one
// number, modulo k: each block first finds its own digits' remainder from
// none, a short serial pass joins them, and then each block divides from
// its remainder. Step j reads digit i - 1 + j: when out is x, a block reads
// up to i - 1 digits that the block after it writes, which are kept before.
void BigDivIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out,
                        ThreadTeam* team) {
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
    const double t = r + 0.5;
    const double q = std::trunc(t * (1.0 / k));
    const double remainder = std::trunc(t - q * k);
    const DivisionInput input{xd, len, i};
    const Exec exec = Exec{team}.For(len);
    // The digits a block may read past its end: at most 3 for radix 10000
    // and any 32-bit divisor; a longer reach (a small radix) divides on one
    // thread.
    constexpr int kMostAhead = 4;
    if (exec.team == nullptr || len < 2 || i - 1 > kMostAhead) {
        od[0] = int32_t(q);
        out[0] = exponent - (i - 1);
        DivideDigits(1, len, radix, k, remainder, input, od);
        return;
    }
    const int blocks = exec.Parts(kCarryGrain);
    auto blockStart = [&](int b) { return 1 + int(int64_t(len - 1) * b / blocks); };
    double own[kMaxBlocks];
    exec.ForEach(blocks, [&](int b) {
        own[b] = DivideDigits(blockStart(b), blockStart(b + 1), radix, k, 0.0, input, nullptr);
    });
    // rest[b]: the remainder entering block b; ahead[b]: the digits block b
    // reads past its end.
    double rest[kMaxBlocks];
    int32_t ahead[kMaxBlocks][kMostAhead];
    const auto K = uint64_t(k);
    uint64_t carried = uint64_t(remainder);
    for (int b = 0; b < blocks; ++b) {
        rest[b] = double(carried);
        // radix^m modulo k, by repeated squaring (every value below 2^62).
        uint64_t power = 1 % K;
        uint64_t base = uint64_t(radix) % K;
        for (int m = blockStart(b + 1) - blockStart(b); m > 0; m >>= 1) {
            if (m & 1) power = power * base % K;
            base = base * base % K;
        }
        carried = (carried * power + uint64_t(own[b])) % K;
        for (int a = 0; a < i - 1; ++a)
            ahead[b][a] = input(blockStart(b + 1) + a - (i - 1));
    }
    od[0] = int32_t(q);
    out[0] = exponent - (i - 1);
    exec.ForEach(blocks, [&](int b) {
        const int hi = blockStart(b + 1);
        auto read = [&](int j) {
            // The steps from hi - (i - 1) on read the digits from hi on.
            const int a = j - (hi - (i - 1));
            return a >= 0 ? ahead[b][a] : input(j);
        };
        DivideDigits(blockStart(b), hi, radix, k, rest[b], read, od);
    });
}

int BigDivInt(int len, int radix, const int32_t* x, int32_t k, int32_t* out, ThreadTeam* team) {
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
    BigDivIntMagnitude(len, double(radix), x + kExponentWord, divisor, out + kExponentWord,
                       team);
    out[kSignWord] = sign;
    return 0;
}

}  // namespace wexal
