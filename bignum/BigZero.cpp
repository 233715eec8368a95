// BigZero and BigOne: the two constants every iteration starts from.
#include <cassert>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

// Clears sign, exponent and digits alike; a sign of 0 is what callers such as BigSqrtFrom test for
// zero.
void BigZero(int len, int /*radix*/, BigWord* x) {
    assert(len >= 1);
    CountTraffic(TrafficKind::kCopies, 0, 2 * BigWords(len));
    for (int64_t i = 0; i < BigWords(len); ++i)
        x[i] = 0;
}

// The first digit has weight radix^exponent, so digit 1 at exponent 0 is one in every radix.
void BigOne(int len, int /*radix*/, BigWord* x, ThreadTeam* team) {
    assert(len >= 1);
    CountTraffic(TrafficKind::kCopies, 0, int64_t{2} * len);
    SetBigSign(x, 1);
    SetBigExponent(x, 0);
    x[kFirstDigitWord] = 1;
    Exec{team}.Fill(x + kFirstDigitWord + 1, len - 1, BigWord{0});
}

void BigCopy(int len, const BigWord* x, BigWord* out, ThreadTeam* team) {
    assert(len >= 1);
    if (x == out) return;
    // Two bytes per 16-bit word, sign and exponent words included.
    CountTraffic(TrafficKind::kCopies, 2 * BigWords(len), 2 * BigWords(len));
    Exec{team}.Copy(x, int(BigWords(len)), out);
}

}  // namespace wexal
