// The gather's vector carries (BigCarryBlock.h), as BigFromFftArray calls them.
#pragma once

#include <cstdint>

namespace wexal::detail {

// Adding and removing 1.5 * 2^52 rounds a double of magnitude below 2^51 to
// the nearest integer: the sum has no bits below the units.
inline constexpr double kRoundingShift = 0x1.8p52;

// The smallest radix the vector carries take: from it on the place sums stay
// below 3R in magnitude (2^51 / R^3 <= R/2).
constexpr int kVectorCarryRadix = 8192;

// CarryBlockVector of BigCarryBlock.h compiled for AVX2 and for AVX-512; called only when
// the CPU reports the instruction set.
int64_t CarryBlockAvx2(const double* coefficient, double scale, int top, int bottom, double R,
                       int32_t* digit, double& worst);
int64_t CarryBlockAvx512(const double* coefficient, double scale, int top, int bottom, double R,
                         int32_t* digit, double& worst);

}  // namespace wexal::detail
