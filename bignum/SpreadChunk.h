// The balancing of a spread's elements (FillSpread, BigFftArray.cpp), a
// chunk at a time: one body, compiled for each kernel level (its entry of
// the kernel table, kernels/LevelKernels.h). Every level gives the same
// elements: they are exact conversions of integers.
#pragma once

#include <cstdint>

#include "bignum/BigWord.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

// Internal to each file that includes this header, so that a body compiled
// for an instruction set is never called from another file's code.
namespace {

// The balancing carry into element j from the elements after it: an element
// whose digit is radix/2 or more sends a carry of 1 whatever it receives, one
// of radix/2 - 2 or less sends none, and radix/2 - 1 passes on what it gets.
// So the carry is known from the first digit after j that is not radix/2 - 1.
[[gnu::always_inline]] inline int BalancingCarryInto(int j, int m, int half,
                                                     const BigWord* digits) {
    for (int k = j + 1; k <= m; ++k) {
        const int d = digits[k - 1];
        if (d >= half) return 1;
        if (d < half - 1) return 0;
    }
    return 0;
}

// Elements balanced together, in one vector loop unless a carry has to
// pass through a digit.
constexpr int kSpreadChunk = 64;

// Balances elements low .. high <= m, given the carry into high (-1: not
// known, found from the digits after it), and returns the carry into
// low - 1. Element j holds digit j - 1 plus its carry, less radix if that
// reaches radix/2. The carry into j is whether digit j (the next element's)
// reaches radix/2, except that a digit of radix/2 - 1 passes on the carry
// it receives; without such a digit among the next elements of the chunk,
// and with high < m (the last element receives none), every element is
// independent of the others.
[[gnu::always_inline]] inline int SpreadChunk(int low, int high, int m, int radix,
                                              const BigWord* digits, double* D, int carry) {
    const int half = radix / 2;
    int passes = high >= m ? 1 : 0;
    if (passes == 0) {
        for (int j = low; j <= high; ++j) {
            passes |= digits[j] == half - 1 ? 1 : 0;
        }
    }
    if (passes == 0) {
        for (int j = low; j <= high; ++j) {
            const int v = digits[j - 1] + (digits[j] >= half ? 1 : 0);
            D[j] = double(v - (v >= half ? radix : 0));
        }
        return digits[low - 1] + (digits[low] >= half ? 1 : 0) >= half ? 1 : 0;
    }
    if (carry < 0) carry = BalancingCarryInto(high, m, half, digits);
    for (int j = high; j >= low; --j) {
        const int v = digits[j - 1] + carry;
        carry = v >= half ? 1 : 0;
        D[j] = double(v - carry * radix);
    }
    return carry;
}

// The spread entry of a level's kernel table.
int SpreadChunkOf(int low, int high, int m, int radix, const BigWord* digits, double* D, int carry) {
    return SpreadChunk(low, high, m, radix, digits, D, carry);
}

constexpr SpreadKernelTable kSpreadKernels{SpreadChunkOf};

}  // namespace

}  // namespace wexal::detail
