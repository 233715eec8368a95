// The kernel levels: the instruction sets the engine's inner loops come in
// (transform stages, split-step loops, carries, additions), and which of
// them this CPU runs.
#pragma once

namespace wexal {

// Vector kernels use fused multiply-adds inside the transforms and split
// loops and so round differently from the scalar ones; the products round
// their coefficients to integers, which absorbs the difference. Additions
// and carries are exact at every level.
enum class KernelLevel : int { kScalar = 0, kAvx2 = 1, kAvx512 = 2 };
// Every level, from the scalar one up: the one list of them.
inline constexpr KernelLevel kKernelLevels[] = {KernelLevel::kScalar, KernelLevel::kAvx2,
                                                KernelLevel::kAvx512};
// "scalar", "avx2" or "avx512".
const char* KernelLevelName(KernelLevel level);
// Whether this CPU can run level (AVX2 needs AVX2 and FMA; AVX-512 needs F and DQ).
bool KernelLevelSupported(KernelLevel level);
// The best kernel level this CPU can run.
KernelLevel BestKernelLevel();
// The level that runs when wanted is asked for: wanted, or the best level
// below it that this CPU can run.
KernelLevel UsableKernelLevel(KernelLevel wanted);

namespace detail {
struct LevelKernels;
}
// The kernel table (kernels/LevelKernels.h) of UsableKernelLevel(wanted):
// every kernel the engine's inner loops call at that level (defined with
// the tables, in kernels/KernelsOf.cpp).
const detail::LevelKernels& KernelsOf(KernelLevel wanted);

}  // namespace wexal
