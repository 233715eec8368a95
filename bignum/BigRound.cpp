// BigRound: rounds a number in place to its first keep digits.
#include <cassert>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

// The decision rests on the first discarded digit alone: 2 * d(keep) >= radix
// rounds the magnitude up, anything less truncates, whatever follows.
void BigRound(int len, int radix, int keep, BigWord* x, ThreadTeam* team) {
    assert(keep >= 1);
    if (len <= keep) return;
    BigWord* d = x + kFirstDigitWord;
    // The digits from keep on written (MemoryTraffic.h).
    CountTraffic(TrafficKind::kCopies, 0, int64_t{2} * (len - keep));
    Exec{team}.Fill(d + keep + 1, len - keep - 1, BigWord{0});
    const int first = d[keep];
    d[keep] = 0;
    if (2 * first < radix) return;
    for (int i = keep - 1; i >= 0; --i) {
        if (d[i] < radix - 1) {
            ++d[i];
            return;
        }
        d[i] = 0;
    }
    // Every kept digit was radix - 1: the carry leaves the front.
    d[0] = 1;
    SetBigExponent(x, BigExponent(x) + 1);
}

}  // namespace wexal
