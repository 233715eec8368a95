// BigToFftArray and BigFromFftArray: the boundary between numbers and
// transforms, spreading digits for a product and gathering its coefficients.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bignum/BigCarryKernels.h"
#include "bignum/SpreadChunk.h"
#include "bignum/bignum.h"
#include "exec/Exec.h"
#include "kernels/LevelKernels.h"

namespace wexal {

using detail::BalancingCarryInto;
using detail::kSpreadChunk;
using detail::SplitPlace;

SpreadSource SpreadOf(int len, int radix, int nfft, int offset, const BigWord* x, double* D,
                      KernelLevel level) {
    assert(nfft >= 2 && IsPowerOfTwo(nfft) && offset >= 0);
    const BigWord* d = x + kFirstDigitWord;
    SpreadSource s;
    s.radix = radix;
    s.level = level;
    s.digits = d + offset;
    if (offset < len) {
        s.lead = d[offset];
        s.m = std::min(nfft / 2 + 1, len - offset);
    }
    D[nfft + 1] = double(BigSign(x) * s.lead);
    D[0] = double(BigExponent(x)) - double(offset);
    return s;
}

// Balanced digits halve the size of the coefficients and so the rounding
// error of the transform; the balancing carry stops at element 2 so that
// element 1 keeps the exact leading digit that the wrap element also holds.
// Elements after m are zero. Any range of elements can be filled on its own;
// the chunks go from the last element down, each passing its carry on, so
// that a run of radix/2 - 1 digits is read through once per call at most.
int FillSpread(const SpreadSource& s, double* D, int from, int to, int carry) {
    assert(from >= 1);
    const int m = s.m;
    const int zeroFrom = std::max(from, std::max(m + 1, 3));
    if (zeroFrom < to) {
        std::fill(D + zeroFrom, D + to, 0.0);
        carry = 0;
    }
    const int low = std::max(from, 3);
    const auto spreadChunk = KernelsOf(s.level).spread.chunk;
    for (int high = std::min(to - 1, m); high >= low; high -= kSpreadChunk) {
        carry = spreadChunk(std::max(high - kSpreadChunk + 1, low), high, m, s.radix, s.digits, D,
                            carry);
    }
    if (from <= 2 && to > 2) {
        if (m < 2) {
            D[2] = 0.0;
        } else {
            if (carry < 0) carry = BalancingCarryInto(2, m, s.radix / 2, s.digits);
            D[2] = double(s.digits[1] + carry);
        }
    }
    if (from <= 1 && to > 1) D[1] = double(s.lead);
    return from <= 2 ? -1 : carry;
}

// A fill without a link reads the digits after its range up to the first
// that is not radix/2 - 1 (BalancingCarryInto). Without an aligned group of
// kRunGroup such digits in a row, no run of them reaches 2 kRunGroup - 1,
// so a range of transform data (element lo + 1 on, digit lo on) filled on
// its own reads fewer than 2 kRunGroup digits beyond it.
constexpr int kRunGroup = 16;

bool SpreadPiecewise(const SpreadSource& s, int lo, int hi) {
    static_assert(kRunGroup * sizeof(BigWord) == 4 * sizeof(uint64_t));
    // radix/2 - 1 in each word of a uint64_t.
    const uint64_t passes = 0x0001000100010001u * uint16_t(s.radix / 2 - 1);
    const int end = std::min(hi, s.m - kRunGroup + 1);
    for (int g = (lo + kRunGroup - 1) / kRunGroup * kRunGroup; g < end; g += kRunGroup) {
        uint64_t differ = 0;
        for (int i = 0; i < 4; ++i) {
            uint64_t w;
            std::memcpy(&w, s.digits + g + 4 * i, sizeof w);
            differ |= w ^ passes;
        }
        if (differ == 0) return false;
    }
    return true;
}

FftFill TransformDataFill(const SpreadSource& s) {
    auto fill = [](const void* context, double* data, int lo, int hi, int& link) {
        link =
            FillSpread(*static_cast<const SpreadSource*>(context), data - 1, lo + 1, hi + 1, link);
    };
    auto piecewise = [](const void* context, int lo, int hi) {
        return SpreadPiecewise(*static_cast<const SpreadSource*>(context), lo, hi);
    };
    // Transform data lo .. hi - 1, elements lo + 1 .. hi, read digits lo .. hi.
    auto prefetch = [](const void* context, int lo, int hi) {
        const auto& source = *static_cast<const SpreadSource*>(context);
        const int end = std::min(hi + 1, source.m);
        constexpr int kLine = 64 / int(sizeof(BigWord));
        for (int j = lo; j < end; j += kLine)
            __builtin_prefetch(source.digits + j, 0);
        if (lo < end) __builtin_prefetch(source.digits + end - 1, 0);
    };
    return FftFill{fill, &s, piecewise, prefetch};
}

void BigToFftArray(int len, int radix, int nfft, int offset, const BigWord* x, double* D,
                   ThreadTeam* team, KernelLevel level) {
    const SpreadSource s = SpreadOf(len, radix, nfft, offset, x, D, level);
    // Its digits read, the transform data written (MemoryTraffic.h).
    CountTraffic(TrafficKind::kSpreads, int64_t{2} * s.m, int64_t{8} * nfft);
    // The parts of the array are independent of each other.
    Exec{team}.For(nfft).ForEachRange(nfft, kCoarseGrain,
                                      [&](int lo, int hi) { FillSpread(s, D, 1 + lo, 1 + hi); });
}

// The carries do not need the chain in floating point: every coefficient is
// first rounded to its integer (that is all the old three-place split did,
// given its margin), and the integers are carried exactly. The places are
// cut into blocks, a few per thread; each block carries on its own from a
// zero carry, with the vector carries of BigCarryBlock.h where the radix
// allows, and a short serial pass then carries the tail's carry into the
// last block and each block's carry out into the block above, each as far
// as it runs. The digits in 0 .. R-1 of a value are unique, so the result is
// the one the serial chain gives.
namespace detail {

int64_t CarryPlaces(const double* coefficient, double scale, int first, int last, int64_t carryIn,
                    int radix, BigWord* digit, ThreadTeam* team, KernelLevel kernel,
                    double& worst) {
    const int places = last - first + 1;
    if (places <= 0) return carryIn;
    const Exec exec = Exec{team}.For(places);
    int64_t blockCarry[kMaxBlocks * kCarryChains];
    double blockWorst[kMaxBlocks * kCarryChains];
    // A few groups of kCarryChains blocks per thread, so that a thread the system
    // holds back is covered by the others.
    const int groups = exec.Parts(kCarryGrain);
    const int usedBlocks = groups * kCarryChains;
    auto blockStart = [&](int b) { return first + int(int64_t(places) * b / usedBlocks); };
    // The carries of the kernel level (serial below kVectorCarryRadix).
    const auto carryBlocks = KernelsOf(kernel).gather.carryBlocks;
    exec.ForEach(groups, [&](int group) {
        const int firstBlock = group * kCarryChains;
        int top[kCarryChains];
        int bottom[kCarryChains];
        for (int c = 0; c < kCarryChains; ++c) {
            top[c] = blockStart(firstBlock + c);
            bottom[c] = blockStart(firstBlock + c + 1) - 1;
        }
        carryBlocks(coefficient, scale, top, bottom, blockCarry + firstBlock, radix, digit,
                    blockWorst + firstBlock);
    });
    // From the carry in up: each block's carry out goes into the block
    // above, as far as it runs.
    int64_t carry = carryIn;
    for (int b = usedBlocks - 1; b >= 0; --b) {
        for (int k = blockStart(b + 1) - 1; carry != 0 && k >= blockStart(b); --k) {
            carry = SplitPlace(digit[k] + carry, radix, digit[k]);
        }
        carry += blockCarry[b];
        worst = std::max(worst, blockWorst[b]);
    }
    return carry;
}

}  // namespace detail

namespace {

// Digits 0 .. len - 2 move one place on (digit len - 1 drops off), on the
// team's threads: each block moves its own digits but its last, which would
// land on the next block's first before that block has read it; those go
// in place once every block is done.
void ShiftOnePlace(int len, BigWord* digit, ThreadTeam* team) {
    const int count = len - 1;
    const Exec exec = Exec{team}.For(count);
    const int blocks = exec.Parts(kCarryGrain);
    auto blockStart = [&](int b) { return int(int64_t(count) * b / blocks); };
    BigWord last[kMaxBlocks];
    for (int b = 0; b < blocks; ++b)
        last[b] = blockStart(b + 1) > blockStart(b) ? digit[blockStart(b + 1) - 1] : 0;
    exec.ForEach(blocks, [&](int b) {
        const int lo = blockStart(b);
        const int hi = blockStart(b + 1);
        if (hi - lo > 1)
            std::memmove(digit + lo + 1, digit + lo, sizeof(BigWord) * size_t(hi - lo - 1));
    });
    for (int b = 0; b < blocks; ++b) {
        if (blockStart(b + 1) > blockStart(b)) digit[blockStart(b + 1)] = last[b];
    }
}

}  // namespace

double BigFromFftArray(int len, int radix, int nfft, double* D, BigWord* out, ThreadTeam* team,
                       KernelLevel kernel) {
    assert(nfft >= 2 && len >= 1);
    const double R = radix;
    const double scale = 2.0 / nfft;
    const double rinv = 1.0 / R;
    const double rinv2 = rinv * rinv;
    BigWord* digit = out + kFirstDigitWord;

    // The wrap element is the exact product of the leading digits (or a sum
    // of two such): it tells coefficient 0 from the coefficient nfft that the
    // cyclic convolution added onto it, and whether the leading product takes
    // two places (F = 1).
    const double T = D[nfft + 1];
    const double mag = std::fabs(T);
    int F = R <= mag + 0.5 ? 1 : 0;
    const double h = nfft * 0.5 * mag;
    D[nfft + 1] = D[1] - h;
    D[1] = h;

    const int L = std::min(len, nfft + F + 1);
    // The coefficients of the L places read, every digit written.
    CountTraffic(TrafficKind::kGathers, int64_t{8} * L, int64_t{2} * len);
    Exec{team}.Fill(digit + L, len - L, BigWord{0});

    // The coefficients below the last digit produced, weighted down to the
    // precision of a double, give the carry into it, rounded to nearest.
    double worst = 0;
    double S = 0.0;
    double weight = 1.0;
    for (int j = L + 1 - F; j <= nfft + 1; ++j) {
        const double c = scale * D[j];
        const double gap = detail::DistanceFromInteger(c, detail::NearestInteger(c));
        S += gap <= 0.5 ? weight * D[j] : 0.0;
        worst = std::max(worst, gap);
        weight *= rinv;
        if (weight < 2.220446049250313e-16) break;
    }
    const double t = (scale * S + 0.5) * rinv2;
    const double v = std::trunc(t) - 1;
    const double w = std::trunc(R * (t - v) + 0.5);
    // w lands on place L - 1 and v one place above it.
    const int64_t tailCarry = int64_t(w) + int64_t(v) * radix;

    // Places 1 .. L-1; place k takes coefficient k - F, held in D[k + 1 - F].
    const int64_t carry = detail::CarryPlaces(D + 1 - F, scale, 1, L - 1, tailCarry, radix, digit,
                                              team, kernel, worst);

    // Place 0: the carries, and coefficient 0 unless it went to place 1.
    int64_t top = carry;
    if (F == 0) top += int64_t(scale * D[1]);
    const int64_t B = top / radix;
    digit[0] = BigWord(top - B * radix);
    if (B >= 1) {
        CountTraffic(TrafficKind::kGathers, int64_t{2} * (len - 1), int64_t{2} * (len - 1));
        ShiftOnePlace(len, digit, team);
        digit[0] = BigWord(B);
        ++F;
    }

    // Floor of the exponent term plus the extra leading places, for either sign.
    const double e = F + D[0] + 0.5;
    const double E = std::trunc(e) - 1;
    int32_t exponent = int32_t(std::trunc(e - E) + E);
    int sign = T > 0.5 ? 1 : -1;
    if (digit[0] == 0) {
        sign = 0;
        exponent = 0;
    }
    SetBigSign(out, sign);
    SetBigExponent(out, exponent);
    return worst;
}

}  // namespace wexal
