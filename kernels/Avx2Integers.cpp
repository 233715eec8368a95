// The integer work of the AVX2 level: the balancing of a spread's chunks and
// the block bodies of long additions and subtractions, exact at every level.
// This file alone is compiled with -mavx2 -mfma.
#include "bignum/BigAddPlaces.h"
#include "bignum/SpreadChunk.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const SpreadKernelTable& Avx2SpreadKernels() {
    return kSpreadKernels;
}

const AddKernelTable& Avx2AddKernels() {
    return kAddKernels;
}

}  // namespace wexal::detail
