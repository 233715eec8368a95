// BigAdd, BigSub and their magnitude helpers: exact signed addition and
// subtraction truncated to len digits, in one pass from the lowest digit up,
// or for long numbers in blocks shared among the threads of a team.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "bignum/bignum.h"
#include "exec/Exec.h"
#include "kernels/LevelKernels.h"

namespace wexal {

namespace {

// The smallest block worth a thread of its own.
constexpr int kMinBlockDigits = 1 << 12;
// At most this many phases (see BlockPlan); more run on one thread, as one
// block whose chunks go in order from the last up.
constexpr int kMaxPhases = 8;

// Positions [0, len) cut into blocks, each block [start[b], start[b + 1]),
// lowest position first. The blocks of one phase run at the same time, the
// phases one after another from the one holding the last digits up to the
// one holding the first; phase p holds blocks [first[p], first[p + 1]).
struct BlockPlan {
    int blocks = 1;
    int start[kMaxBlocks + 1] = {0};
    int phases = 1;
    int first[kMaxPhases + 1] = {0, 1};
};

// A plan over len positions for team, in phases of width positions from the
// last digit up (width >= len for one phase). The team is dropped when a
// parallel pass does not pay or the phases are too many.
BlockPlan PlanBlocks(int len, int width, ThreadTeam*& team) {
    BlockPlan plan;
    const int phases = len <= width ? 1 : (len - 1) / width + 1;
    if (len < kParallelMin || Exec{team}.threads() == 1) team = nullptr;
    if (phases > kMaxPhases) {
        team = nullptr;
        plan.start[1] = len;
        return plan;
    }
    // A few blocks per thread, so that a thread the system holds back is
    // covered by the others.
    const int perPhase =
        Exec{team}.Parts(Grain{kCarryGrain.partsPerThread, kCarryGrain.maxParts / phases});
    plan.phases = phases;
    plan.blocks = 0;
    for (int p = 0; p < phases; ++p) {
        // Phase 0 is the one at the front, the shortest when width does not divide len.
        const int top = p == 0 ? 0 : len - (phases - p) * width;
        const int bottom = len - (phases - 1 - p) * width;
        const int span = bottom - top;
        const int count = std::clamp(span / kMinBlockDigits, 1, perPhase);
        plan.first[p] = plan.blocks;
        for (int k = 0; k < count; ++k)
            plan.start[plan.blocks++] = top + int(int64_t(span) * k / count);
    }
    plan.first[phases] = plan.blocks;
    plan.start[plan.blocks] = len;
    return plan;
}

// Runs local(b, lo, hi) on every block, phase by phase from the last digits
// up, each returning the carry (or borrow) out of its block from a zero one
// in; then, from the lowest block upward, settle(lo, hi, carry) adds the
// carry that left the blocks below into the block and returns 1 when it
// runs through the whole block. Returns the carry out of position 0. The
// digits in 0 .. radix-1 of a value are unique, so this is the serial result.
template <class Local, class Settle>
int RunBlocks(const BlockPlan& plan, ThreadTeam* team, const Local& local, const Settle& settle) {
    int blockCarry[kMaxBlocks];
    for (int p = plan.phases - 1; p >= 0; --p) {
        const int first = plan.first[p];
        Exec{team}.ForEach(plan.first[p + 1] - first, [&](int k) {
            const int b = first + k;
            blockCarry[b] = local(b, plan.start[b], plan.start[b + 1]);
        });
    }
    int carry = 0;
    for (int b = plan.blocks - 1; b >= 0; --b) {
        // A block that passes a carry on was all radix - 1 (all 0 for a
        // borrow) and so made none of its own: the sum stays 0 or 1.
        if (carry != 0) carry = settle(plan.start[b], plan.start[b + 1]);
        carry += blockCarry[b];
    }
    return carry;
}

// A carry (borrow) of 1 into position hi - 1 of z, upward until absorbed;
// returns 1 when it leaves lo.
template <bool kSubtract>
inline int Settle(int radix, BigWord* z, int lo, int hi) {
    const int passes = kSubtract ? 0 : radix - 1;
    for (int k = hi - 1; k >= lo; --k) {
        if (z[k] != passes) {
            z[k] = BigWord(z[k] + (kSubtract ? -1 : 1));
            return 0;
        }
        z[k] = BigWord(radix - 1 - passes);
    }
    return 1;
}

// The width of the phases for z = x op (y shifted): when z is y and the
// shift is positive, position i reads y at i - shift, a word that position
// i - shift writes; phases of shift positions from the last digit up read
// only words that no phase has written yet and write only words that earlier
// phases have read. Otherwise every position reads only its own word of z.
int PhaseWidth(int len, int shift, const BigWord* y, const BigWord* z) {
    return z == y && shift > 0 && shift < len ? shift : len;
}

// The first position in [from, to) whose digit is nonzero (to for none),
// passing zeros a chunk at a time.
int FirstNonzero(int from, int to, const BigWord* z) {
    constexpr int kChunk = 64;
    int i = from;
    for (; i + kChunk <= to; i += kChunk) {
        int any = 0;
        for (int k = 0; k < kChunk; ++k)
            any |= z[i + k];
        if (any != 0) break;
    }
    while (i < to && z[i] == 0)
        ++i;
    return i;
}

// z[i] = z[i + j] for i in [0, len - j) and zeros after them. The copy goes
// in rounds of j words, each from words that no earlier round has written,
// so that the words of a round are shared among the team.
void MoveToFront(int len, int j, BigWord* z, ThreadTeam* team) {
    const int count = len - j;
    auto copy = [&](BigWord* to, const BigWord* from, int words) {
        Exec{team}.For(words).ForEachRange(words, kCoarseGrain, [&](int lo, int hi) {
            std::memcpy(to + lo, from + lo, sizeof(BigWord) * size_t(hi - lo));
        });
    };
    CountTraffic(TrafficKind::kAdditions, int64_t{2} * count, int64_t{2} * len);
    if (!team || j < kMinBlockDigits) {
        std::memmove(z, z + j, sizeof(BigWord) * size_t(count));
    } else {
        for (int done = 0; done < count; done += j)
            copy(z + done, z + done + j, std::min(j, count - done));
    }
    Exec{team}.Fill(z + count, len - count, BigWord{0});
}

// The first word from the exponent on in which a and b differ:
// kExponentWord when their exponents differ, else the first digit word that
// does, BigWords(len) for none. Long runs of equal digits (the operands of
// a cancelling subtraction) are passed a chunk at a time; past the first
// kParallelMin words, where such a run is long, the rest is cut into
// blocks on the team's threads, each looking for its own first difference.
int FirstDifference(int len, const BigWord* a, const BigWord* b, ThreadTeam* team = nullptr) {
    if (BigExponent(a) != BigExponent(b)) return kExponentWord;
    constexpr int kChunk = 256;
    auto firstIn = [&](int from, int to) {
        int i = from;
        while (i + kChunk <= to && std::memcmp(a + i, b + i, sizeof(BigWord) * size_t(kChunk)) == 0)
            i += kChunk;
        while (i < to && a[i] == b[i])
            ++i;
        return i;
    };
    const int words = int(BigWords(len));
    const int serial = std::min(words, kFirstDigitWord + kParallelMin);
    const int i = firstIn(kFirstDigitWord, serial);
    if (i < serial || serial == words) return i;
    const Exec exec = Exec{team}.For(words - serial);
    const int blocks = exec.Parts(kCarryGrain);
    int first[kMaxBlocks];
    std::fill(first, first + kMaxBlocks, words);
    exec.ForEach(blocks, [&](int k) {
        const int lo = serial + int(int64_t(words - serial) * k / blocks);
        const int hi = serial + int(int64_t(words - serial) * (k + 1) / blocks);
        const int at = firstIn(lo, hi);
        if (at < hi) first[k] = at;
    });
    return *std::min_element(first, first + blocks);
}

// The order of |a| and |b| (+1, -1, 0) from their first difference i
// (FirstDifference).
int OrderAt(int len, const BigWord* a, const BigWord* b, int i) {
    if (i == BigWords(len)) return 0;
    if (i == kExponentWord) return BigExponent(a) > BigExponent(b) ? 1 : -1;
    return a[i] > b[i] ? 1 : -1;
}

// BigMagnitudeSub, where x and y agree in their first `from` digits (only
// with shift 0): those cancel, so only the places from `from` on are
// subtracted, and the difference has at least `from` leading zeros.
int MagnitudeSubFrom(int len, int radix, int shift, int from, const BigWord* x, const BigWord* y,
                     BigWord* z, ThreadTeam* team, KernelLevel kernel) {
    assert(shift >= 0 && from >= 0 && from <= len && (from == 0 || shift == 0));
    // The vector loops keep every sum and difference in 16 bits.
    assert(radix <= kLargestRadix);
    if (shift > len) shift = len;
    if (from < len) {
        const auto places = KernelsOf(kernel).add.sub;
        const int tailLen = len - from;
        // x and the shifted y read, z written, from the first place that differs.
        CountTraffic(TrafficKind::kAdditions, int64_t{2} * (2 * tailLen - std::min(shift, tailLen)),
                     int64_t{2} * tailLen);
        const BigWord* xf = x + from;
        const BigWord* yf = y + from;
        BigWord* zf = z + from;
        ThreadTeam* blockTeam = team;
        const BlockPlan plan = PlanBlocks(tailLen, PhaseWidth(tailLen, shift, yf, zf), blockTeam);
        [[maybe_unused]] const int borrow = RunBlocks(
            plan, blockTeam,
            [&](int, int lo, int hi) { return places(radix, shift, xf, yf, zf, lo, hi, 0); },
            [&](int lo, int hi) { return Settle<true>(radix, zf, lo, hi); });
        assert(borrow == 0);
    }
    const int j = FirstNonzero(from, len, z);
    CountTraffic(TrafficKind::kAdditions, int64_t{2} * (std::min(j + 1, len) - from), 0);
    if (j == len) {
        CountTraffic(TrafficKind::kAdditions, 0, int64_t{2} * from);
        std::fill(z, z + from, 0);
    } else if (j > 0) {
        MoveToFront(len, j, z, team);
    }
    return j;
}

}  // namespace

int BigCompareAbs(int len, const BigWord* a, const BigWord* b) {
    return OrderAt(len, a, b, FirstDifference(len, a, b));
}

// z may alias x or y: position i reads x(i) and y(i - shift) and writes
// z(i), and the positions go in an order in which no word is read after
// another position has written it (phases from the last digit up when z is
// y, see PhaseWidth; strictly from the last digit up when the phases would
// be too many; for the front carry below, a copy of each block's first sum).
int BigMagnitudeAdd(int len, int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z,
                    ThreadTeam* team, KernelLevel kernel) {
    assert(shift >= 0 && radix <= kLargestRadix);
    const auto places = KernelsOf(kernel).add.add;
    if (shift > len) shift = len;
    // x and the shifted y read, z written (MemoryTraffic.h).
    CountTraffic(TrafficKind::kAdditions, int64_t{2} * (2 * len - shift), int64_t{2} * len);
    if (shift == 0 && x[0] + y[0] >= radix) {
        // The carry out of the front is certain: write the sum one place
        // further on, sum digit i into z(i + 1); the lowest sum digit falls
        // off and only its carry counts. Block b's first write lands on the
        // word its upper neighbour reads last, so each block takes the sum
        // at its first position from a copy made before any block starts.
        const int tail = x[len - 1] + y[len - 1] >= radix ? 1 : 0;
        const BlockPlan plan = PlanBlocks(len - 1, len, team);
        int lead[kMaxBlocks];
        for (int b = 0; b < plan.blocks; ++b) {
            const int lo = plan.start[b];
            lead[b] = lo < len - 1 ? x[lo] + y[lo] : 0;
        }
        BigWord* shifted = z + 1;
        auto local = [&](int b, int lo, int hi) {
            if (lo == hi) return b == plan.blocks - 1 ? tail : 0;
            int carry =
                places(radix, 0, x, y, shifted, lo + 1, hi, b == plan.blocks - 1 ? tail : 0);
            const int s = lead[b] + carry;
            carry = s >= radix ? 1 : 0;
            shifted[lo] = BigWord(s - carry * radix);
            return carry;
        };
        [[maybe_unused]] const int carry = RunBlocks(plan, team, local, [&](int lo, int hi) {
            return Settle<false>(radix, shifted, lo, hi);
        });
        assert(carry == 1);
        z[0] = 1;
        return 1;
    }
    const BlockPlan plan = PlanBlocks(len, PhaseWidth(len, shift, y, z), team);
    const int carry = RunBlocks(
        plan, team, [&](int, int lo, int hi) { return places(radix, shift, x, y, z, lo, hi, 0); },
        [&](int lo, int hi) { return Settle<false>(radix, z, lo, hi); });
    if (carry) {
        // Rare: a carry out of the front that the first digits did not
        // foretell; the digits move one place on, on one thread.
        CountTraffic(TrafficKind::kAdditions, int64_t{2} * (len - 1), int64_t{2} * (len - 1));
        std::memmove(z + 1, z, sizeof(BigWord) * size_t(len - 1));
        z[0] = 1;
        return 1;
    }
    return 0;
}

int BigMagnitudeSub(int len, int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z,
                    ThreadTeam* team, KernelLevel kernel) {
    return MagnitudeSubFrom(len, radix, shift, 0, x, y, z, team, kernel);
}

namespace {

// out = a + (bSign * |b|): the common body of addition and subtraction, with
// the sign of b already flipped for a subtraction.
void SignedAdd(int len, int radix, const BigWord* a, const BigWord* b, int bSign, BigWord* out,
               ThreadTeam* team, KernelLevel kernel) {
    const int aSign = BigSign(a);
    const int32_t ea = BigExponent(a);
    const int32_t eb = BigExponent(b);
    // Exponent gaps beyond len act like len; clamp before narrowing.
    const int64_t gap = int64_t(ea) - int64_t(eb);
    const int shift = int(std::clamp<int64_t>(gap, -int64_t(len), int64_t(len)));
    const BigWord* ad = a + kFirstDigitWord;
    const BigWord* bd = b + kFirstDigitWord;
    BigWord* od = out + kFirstDigitWord;

    int sign;
    int32_t exponent = std::max(ea, eb);
    const int product = aSign * bSign;
    if (product > 0) {
        sign = aSign;
        exponent += shift >= 0 ? BigMagnitudeAdd(len, radix, shift, ad, bd, od, team, kernel)
                               : BigMagnitudeAdd(len, radix, -shift, bd, ad, od, team, kernel);
    } else if (product < 0) {
        const int first = FirstDifference(len, a, b, team);
        // Both read up to their first difference.
        if (first != kExponentWord) {
            CountTraffic(TrafficKind::kAdditions,
                         int64_t{4} * (std::min<int64_t>(first + 1, BigWords(len)) - kFirstDigitWord),
                         0);
        }
        const int c = OrderAt(len, a, b, first);
        // With equal exponents the digits before the first difference cancel.
        const int from = shift == 0 ? first - kFirstDigitWord : 0;
        const int removed =
            c >= 0 ? MagnitudeSubFrom(len, radix, shift, from, ad, bd, od, team, kernel)
                   : MagnitudeSubFrom(len, radix, -shift, from, bd, ad, od, team, kernel);
        exponent -= removed;
        sign = removed == len ? 0 : c * aSign;
    } else {
        // A zero operand has exponent 0 and zero digits: the sum copies the other.
        sign = aSign + bSign;
        exponent = ea + eb;
        BigMagnitudeAdd(len, radix, 0, ad, bd, od, team, kernel);
    }
    if (sign == 0) exponent = 0;
    SetBigSign(out, sign);
    SetBigExponent(out, exponent);
}

}  // namespace

void BigAdd(int len, int radix, const BigWord* a, const BigWord* b, BigWord* out, ThreadTeam* team,
            KernelLevel kernel) {
    assert(len >= 1);
    SignedAdd(len, radix, a, b, BigSign(b), out, team, kernel);
}

void BigSub(int len, int radix, const BigWord* a, const BigWord* b, BigWord* out, ThreadTeam* team,
            KernelLevel kernel) {
    assert(len >= 1);
    SignedAdd(len, radix, a, b, -BigSign(b), out, team, kernel);
}

}  // namespace wexal
