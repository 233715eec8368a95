// The kernel levels: their names, and what this CPU can run. The one place
// that asks the CPU.
#include "fft/FftKernels.h"
#include "fft/fft.h"

namespace wexal {

// Turns a requested kernel level into one this CPU can run. The CPU test feeds both the search for
// the best level and the lowering of a requested one. The table lookup goes through that lowering,
// so vector kernels are handed out only where their test passes; scalar needs no test and ends
// every fallback.
const char* FftKernelName(FftKernel kernel) {
    switch (kernel) {
        case FftKernel::kAvx2:
            return "avx2";
        case FftKernel::kAvx512:
            return "avx512";
        case FftKernel::kScalar:
            break;
    }
    return "scalar";
}

bool FftKernelSupported(FftKernel kernel) {
    switch (kernel) {
        case FftKernel::kAvx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case FftKernel::kAvx512:
            // The AVX2 and FMA test counts too, because the AVX-512 kernels are also built with
            // -mfma.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   FftKernelSupported(FftKernel::kAvx2);
        case FftKernel::kScalar:
            break;
    }
    return true;
}

FftKernel FftBestKernel() {
    // Widest level first, since the first supported one wins.
    for (FftKernel k : {FftKernel::kAvx512, FftKernel::kAvx2}) {
        if (FftKernelSupported(k)) return k;
    }
    return FftKernel::kScalar;
}

FftKernel FftUsableKernel(FftKernel wanted) {
    if (wanted == FftKernel::kAvx512 && FftKernelSupported(FftKernel::kAvx512)) {
        return FftKernel::kAvx512;
    }
    // A kAvx512 request that failed above lands here and tries AVX2 before scalar; a kAvx2 request
    // is never raised.
    if (wanted != FftKernel::kScalar && FftKernelSupported(FftKernel::kAvx2)) {
        return FftKernel::kAvx2;
    }
    return FftKernel::kScalar;
}

namespace detail {

const FftKernelTable& FftKernelsOf(FftKernel kernel) {
    // Switches on the lowered level: kAvx512 on a CPU with just AVX2 and FMA yields the AVX2
    // table.
    switch (FftUsableKernel(kernel)) {
        case FftKernel::kAvx512:
            return FftAvx512Kernels();
        case FftKernel::kAvx2:
            return FftAvx2Kernels();
        case FftKernel::kScalar:
            break;
    }
    return FftScalarKernels();
}

}  // namespace detail
}  // namespace wexal
