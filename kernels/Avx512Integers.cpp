// The integer work of the AVX-512 level: the balancing of a spread's chunks
// and the block bodies of long additions and subtractions, exact at every
// level. This file alone is compiled with -mavx512f -mavx512dq -mavx2 -mfma
// -mprefer-vector-width=512.
#include "bignum/BigAddPlaces.h"
#include "bignum/SpreadChunk.h"
#include "kernels/LevelKernels.h"

namespace wexal::detail {

const SpreadKernelTable& Avx512SpreadKernels() {
    return kSpreadKernels;
}

const AddKernelTable& Avx512AddKernels() {
    return kAddKernels;
}

}  // namespace wexal::detail
