// The block bodies of the long additions and subtractions, vectorised for
// AVX2. This file alone is compiled with -mavx2.
#include "bignum/BigAddPlaces.h"

namespace wexal::detail {

const PlacesKernels& PlacesAvx2Kernels() {
    static constexpr PlacesKernels kernels{Places<false>, Places<true>};
    return kernels;
}

}  // namespace wexal::detail
