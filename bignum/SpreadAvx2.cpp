// The balancing of a spread's chunks with AVX2.
// This file alone is compiled with -mavx2 -mfma.
#include "bignum/SpreadChunk.h"

namespace wexal::detail {

int SpreadChunkAvx2(int low, int high, int m, int radix, const BigWord* digits, double* D,
                    int carry) {
    return SpreadChunk(low, high, m, radix, digits, D, carry);
}

}  // namespace wexal::detail
