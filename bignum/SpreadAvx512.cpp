// The balancing of a spread's chunks with AVX-512.
// This file alone is compiled with -mavx512f -mavx512dq -mavx2 -mfma.
#include "bignum/SpreadChunk.h"

namespace wexal::detail {

int SpreadChunkAvx512(int low, int high, int m, int radix, const BigWord* digits, double* D,
                      int carry) {
    return SpreadChunk(low, high, m, radix, digits, D, carry);
}

}  // namespace wexal::detail
