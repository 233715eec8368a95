// BigHalve: a number divided by two, digit by digit (the radix must be even).
#include <algorithm>
#include <cassert>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

// A leading digit 1 merges into the next digit (f = 1), so the half keeps
// len significant digits and is exact; otherwise the half unit of an odd
// last digit is dropped. As the radix is even, the remainder a digit hands
// down is its own parity: digit j of the half is d(j + f) / 2, plus radix/2
// when d(j + f - 1) is odd. No chain runs through the digits, and the blocks
// of a team only share the digit before each block, which is read before
// any block writes (out may be x).
void BigHalve(int len, int radix, const BigWord* x, BigWord* out, ThreadTeam* team) {
    assert(len >= 1 && radix % 2 == 0);
    const int sign = BigSign(x);
    const int f = x[kFirstDigitWord] == 1 ? 1 : 0;
    const int32_t exponent = BigExponent(x) - f;
    const BigWord* xd = x + kFirstDigitWord;
    BigWord* od = out + kFirstDigitWord;
    const int half = radix / 2;
    const int count = len - f;
    CountTraffic(TrafficKind::kScalars, int64_t{2} * count, int64_t{2} * len);
    const Exec exec = Exec{team}.For(count);
    const int blocks = exec.Parts(kCarryGrain);
    auto blockStart = [&](int b) { return int(int64_t(count) * b / blocks); };
    // before[b]: the digit before block b's first, d(lo + f - 1), even (0)
    // ahead of the number; before[blocks] is the last digit read.
    BigWord before[kMaxBlocks + 1];
    for (int b = 0; b <= blocks; ++b) {
        const int k = blockStart(b) + f - 1;
        before[b] = k >= 0 ? xd[k] : 0;
    }
    exec.ForEach(blocks, [&](int b) {
        const int lo = blockStart(b);
        const int hi = blockStart(b + 1);
        // The digits go through a small copy a chunk at a time, so that the
        // loop over the copy vectorises even when out is x.
        constexpr int kChunk = 256;
        BigWord digit[kChunk + 1];
        digit[0] = before[b];
        for (int j = lo; j < hi; j += kChunk) {
            const int width = std::min(kChunk, hi - j);
            const bool last = j + width == hi;
            // Digit j + k + f of x into digit[k + 1]; the block's last one
            // comes from before[b + 1], as its upper neighbour may have written it.
            std::copy(xd + j + f, xd + j + f + width - (last ? 1 : 0), digit + 1);
            if (last) digit[width] = before[b + 1];
            for (int k = 0; k < width; ++k)
                od[j + k] = BigWord((digit[k + 1] >> 1) + (digit[k] & 1) * half);
            digit[0] = digit[width];
        }
    });
    if (f == 1) od[len - 1] = BigWord((before[blocks] & 1) * half);
    SetBigSign(out, sign);
    SetBigExponent(out, exponent);
}

}  // namespace wexal
