// How a compute run turns its options into a thread count and a kernel level.
#pragma once

#include "core/ComputeRequest.h"
#include "fft/fft.h"

namespace wexal {

// options.threads, or the CPUs of the affinity mask when it is 0 or less.
int RunThreads(const ComputeOptions& options);
// The kernel level named by options.kernel, else by WEXAL_KERNEL, else the
// best of the CPU; never one the CPU cannot run. Unknown names are ignored.
KernelLevel RunKernel(const ComputeOptions& options);

}  // namespace wexal
