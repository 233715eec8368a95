// The integer work of the AVX-512 level: the balancing of a spread's chunks and
// the block bodies of long additions and subtractions, exact at every level.
// This file alone is compiled with -mavx512f -mavx512dq -mavx2 -mfma
// -mprefer-vector-width=512.
#include "bignum/BigAddPlaces.h"
#include "bignum/SpreadChunk.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {
namespace {

int Chunk(int low, int high, int m, int radix, const BigWord* digits, double* D, int carry) {
    return SpreadChunk(low, high, m, radix, digits, D, carry);
}

}  // namespace

const SpreadKernelTable& Avx512SpreadKernels() {
    static constexpr SpreadKernelTable kernels{Chunk};
    return kernels;
}

const AddKernelTable& Avx512AddKernels() {
    static constexpr AddKernelTable kernels{Places<false>, Places<true>};
    return kernels;
}

}  // namespace wexal::detail
