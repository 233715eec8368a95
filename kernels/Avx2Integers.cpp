// The integer work of the AVX2 level: the balancing of a spread's chunks and
// the block bodies of long additions and subtractions, exact at every level.
// This file alone is compiled with -mavx2 -mfma.
#include "bignum/BigAddPlaces.h"
#include "bignum/SpreadChunk.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {
namespace {

int Chunk(int low, int high, int m, int radix, const BigWord* digits, double* D, int carry) {
    return SpreadChunk(low, high, m, radix, digits, D, carry);
}

}  // namespace

const SpreadKernelTable& Avx2SpreadKernels() {
    static constexpr SpreadKernelTable kernels{Chunk};
    return kernels;
}

const AddKernelTable& Avx2AddKernels() {
    static constexpr AddKernelTable kernels{Places<false>, Places<true>};
    return kernels;
}

}  // namespace wexal::detail
