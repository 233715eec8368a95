// The gather's vector carries (BigCarryBlock.h), as BigFromFftArray calls them.
#pragma once

#include <cstdint>

#include "bignum/BigWord.h"

#include "exec/Exec.h"

namespace wexal::detail {

// Adding and removing 1.5 * 2^52 rounds a double of magnitude below 2^51 to
// the nearest integer: the sum has no bits below the units.
inline constexpr double kRoundingShift = 0x1.8p52;

namespace {

// The integer nearest a coefficient c of magnitude below 2^53 (ties to
// even): below 2^52, c plus 2^52 with the sign of c lies between 2^52 and
// 2^53 in magnitude, where a double has no bits below the units; from 2^52
// on c is an integer already, and the shift would make an odd one even.
// Below 2^51 it is the value the 1.5 * 2^52 shift gives. The coefficients
// of products joined from parts are integers of up to 2^27 x 5000^2
// (3.4e15) at 2^28 doubles, beyond 2^51, and of up to (2^28 + 1) x 5000^2
// (6.7e15) at 2^29, beyond 2^52. Internal to each file, as the vector
// carries are (BigCarryBlock.h).
[[gnu::always_inline]] inline double NearestInteger(double c) {
    const double shift = __builtin_copysign(0x1p52, c);
    const double r = (c + shift) - shift;
    return __builtin_fabs(c) < 0x1p52 ? r : c;
}

// The distance of a coefficient c from r, its NearestInteger: at most a
// half for a number, and infinite for one that is not a number (or is
// infinite), which has no integer. A check (distance <= limit) then fails,
// and the largest distance a gather folds in by max keeps it, where a NaN
// distance would be dropped: a product gone wrong would pass its check.
[[gnu::always_inline]] inline double DistanceFromInteger(double c, double r) {
    const double gap = __builtin_fabs(c - r);
    return gap <= 0.5 ? gap : __builtin_inf();
}

// r, the NearestInteger of a coefficient at distance gap from it, as the
// gather carries it: zero for a coefficient that is not a number (its
// distance fails the check), whose conversion to an integer would have no
// value.
[[gnu::always_inline]] inline double CarriedInteger(double r, double gap) {
    return gap <= 0.5 ? r : 0.0;
}

}  // namespace

// s = q R + digit with digit in 0 .. R-1 (floor division, for either sign).
inline int64_t SplitPlace(int64_t s, int64_t R, BigWord& digit) {
    int64_t q = s / R;
    int64_t rem = s - q * R;
    if (rem < 0) {
        rem += R;
        --q;
    }
    digit = BigWord(rem);
    return q;
}

// The smallest radix the vector carries take: from it on the place sums stay
// below 3R in magnitude (2^51 / R^3 <= R/2).
constexpr int kVectorCarryRadix = 8192;

// Rounds coefficient[k] * scale for the places k = first .. last and
// carries them, with carryIn into place last, into digit[k] (0 .. radix-1),
// in blocks on the team's threads with the kernel level's vector carries;
// returns the carry out of place first and folds the largest distance of a
// coefficient from its integer into worst. The gathers' one carry pass.
int64_t CarryPlaces(const double* coefficient, double scale, int first, int last, int64_t carryIn,
                    int radix, BigWord* digit, ThreadTeam* team, KernelLevel kernel, double& worst);

}  // namespace wexal::detail
