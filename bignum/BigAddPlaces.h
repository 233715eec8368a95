// The block bodies of the long additions and subtractions: positions of
// x + y or x - y from the last up, as loops without a carry chain that the
// compiler vectorises. Compiled once for each kernel level, as its entries of
// the kernel table (kernels/LevelKernels.h). Integer results are exact, so
// every level gives the same digits.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bignum/BigWord.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

// Each file that includes this header gets its own copy of what follows
// (internal linkage), so no file's instructions stand in for another's.
namespace {

// One place of x + y (kSubtract: x - y) with the carry (borrow) c in:
// writes the digit and returns the carry out.
template <bool kSubtract>
inline int Place(int radix, int x, int y, int c, BigWord& digit) {
    if constexpr (kSubtract) {
        const int s = x - y - c;
        c = s < 0 ? 1 : 0;
        digit = BigWord(s + c * radix);
    } else {
        const int s = x + y + c;
        c = s >= radix ? 1 : 0;
        digit = BigWord(s - c * radix);
    }
    return c;
}

// Positions in one chunk of Places, positions a .. a + kChunkPlaces - 1.
constexpr int kChunkPlaces = 128;

// Positions a + count - 1 down to a of x + (y shifted right by shift places) (or
// x - y shifted; kWithY false: y counts as zero, all positions below
// shift) into z with carry c in; returns the carry out of a. Each position's
// sum s(i) is split first into its digit s(i) mod radix and its own carry
// [s(i) >= radix], kept in small copies before any digit of the chunk is
// written. Then, with no chain, digit i is s(i) mod radix plus the carry of
// i + 1. That is radix only where s(i) = radix - 1 took a carry and so made
// none of its own: the carry runs on to i - 1, whose digit is still at most
// radix - 1 before it comes. One scan from the last position up settles such
// runs; it is needed only in chunks holding a digit radix, and the carry it
// passes out of a never meets one of s(a). A borrow is the mirror: s in
// -(radix - 1) .. radix - 1, the digit -1 runs.
template <bool kSubtract, bool kWithY>
inline int PlacesInChunk(int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z,
                         int a, int count, int c) {
    // Every value of the loops fits a BigWord (|s| <= 2 radix - 2), so they
    // work in 16-bit lanes, as many at once as the words are narrow.
    const BigWord r = BigWord(radix);
    BigWord digit[kChunkPlaces];
    // carry[k + 1] goes into position a + k; carry[count] is c.
    BigWord carry[kChunkPlaces + 1];
    for (int k = count - 1; k >= 0; --k) {
        const BigWord yk = kWithY ? y[a + k - shift] : BigWord{0};
        // All ones where the position carries (borrows), else zero.
        if constexpr (kSubtract) {
            const BigWord s = BigWord(x[a + k] - yk);
            const BigWord borrows = BigWord(-BigWord(s < 0));
            carry[k] = BigWord(borrows & 1);
            digit[k] = BigWord(s + (borrows & r));
        } else {
            const BigWord s = BigWord(x[a + k] + yk);
            const BigWord carries = BigWord(-BigWord(s >= r));
            carry[k] = BigWord(carries & 1);
            digit[k] = BigWord(s - (carries & r));
        }
    }
    carry[count] = BigWord(c);
    // The sign bit of any says whether a digit is out of range.
    BigWord any = 0;
    BigWord* out = z + a;
    for (int k = count - 1; k >= 0; --k) {
        BigWord d;
        if constexpr (kSubtract) {
            d = BigWord(digit[k] - carry[k + 1]);
            any = BigWord(any | d);
        } else {
            d = BigWord(digit[k] + carry[k + 1]);
            any = BigWord(any | BigWord(r - 1 - d));
        }
        out[k] = d;
    }
    if (any >= 0) return carry[0];
    int run = 0;
    for (int k = count - 1; k >= 0; --k)
        run = Place<kSubtract>(radix, out[k], 0, run, out[k]);
    return carry[0] + run;
}

// Positions hi - 1 down to lo of x + (y shifted right by shift places), or
// of x - (y shifted), into z with carry c in; returns the carry out of lo.
// The chunks go from the last up, each reading all its words before it
// writes one, so the words are read and written as by one position after
// the other from the last up: z may alias x or y where that order allows.
// The loops inside a chunk go from its last position up too, so that each
// array passes as one stream downward that the processor's prefetching
// follows; loops going the other way made the numbers beyond the caches
// take about twice as long.
template <bool kSubtract>
int Places(int radix, int shift, const BigWord* x, const BigWord* y, BigWord* z, int lo, int hi,
           int c) {
    int i = hi;
    for (const int end = std::max(lo, shift); i > end;) {
        const int count = std::min(kChunkPlaces, i - end);
        i -= count;
        c = PlacesInChunk<kSubtract, true>(radix, shift, x, y, z, i, count, c);
    }
    while (i > lo) {
        const int count = std::min(kChunkPlaces, i - lo);
        i -= count;
        c = PlacesInChunk<kSubtract, false>(radix, shift, x, y, z, i, count, c);
    }
    return c;
}

// The addition entries of a level's kernel table.
constexpr AddKernelTable kAddKernels{Places<false>, Places<true>};

}  // namespace

}  // namespace wexal::detail
