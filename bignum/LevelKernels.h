// The per-level kernels of the arithmetic outside the transforms (which
// fft/ chooses from the same KernelLevel): one table per kernel level,
// chosen for what the CPU runs and filled once.
#pragma once

#include <cstdint>

#include "bignum/BigAddPlaces.h"
#include "bignum/ProductSplitKernels.h"
#include "bignum/SpreadChunk.h"
#include "exec/KernelLevel.h"

namespace wexal::detail {

// A block of the gather's vector carries (BigCarryBlock.h).
using CarryBlockFunction = int64_t (*)(const double* coefficient, double scale, int top, int bottom,
                                       double R, BigWord* digit, double& worst);

struct LevelKernels {
    // The level these kernels are of: the one that runs when a level is asked for.
    KernelLevel level;
    // The vector split-step loops over spectra in bit-reversed order; none
    // at the scalar level.
    const SplitKernelTable* split;
    // The gather's vector carries; none at the scalar level, whose
    // two-double vectors without fused multiply-adds are slower than the
    // serial chains.
    CarryBlockFunction carryBlock;
    // The block bodies of long additions and subtractions.
    const PlacesKernels* places;
    // The balancing of a spread's chunks.
    SpreadChunkFunction spreadChunk;
};

// The kernels of the level that runs when level is asked for (UsableKernelLevel).
const LevelKernels& KernelsFor(KernelLevel level);

}  // namespace wexal::detail
