// Bit-reversal permutations of complex data, plain and conjugating.
#include <cassert>
#include <cstdint>
#include <utility>

#include "fft/fft.h"

namespace wexal {
namespace {

// Fills s[0..m-1] with l * rev(k) (k reversed over log2(m) bits) and returns m,
// leaving l at 2m or 4m. With nfft = l * m, a position q of the nfft/2 complex values
// splits into a low part j < m, (for l = 4m) one middle bit, and a high part
// whose reversal is k; rev(q) swaps the reversed low and high parts, so every
// exchange swaps doubles 2j + s[k] and 2k + s[j].
int BuildScratch(int nfft, int32_t* s, int& l) {
    s[0] = 0;
    l = nfft;
    int m = 1;
    while (4 * m < l) {
        l /= 2;
        for (int j = 0; j < m; ++j)
            s[m + j] = s[j] + l;
        m *= 2;
    }
    return m;
}

void Swap(double* data, int a, int b) {
    std::swap(data[a], data[b]);
    std::swap(data[a + 1], data[b + 1]);
}

// Exchanges the values at a and b, storing both conjugated.
void SwapConj(double* data, int a, int b) {
    const double re = data[a];
    const double im = data[a + 1];
    data[a] = data[b];
    data[a + 1] = -data[b + 1];
    data[b] = re;
    data[b + 1] = -im;
}

void Conj(double* data, int a) {
    data[a + 1] = -data[a + 1];
}

// Runs exchange(j, k) for every j < k < m, in square tiles of rows k
// and columns j: within a tile the positions 2j + s[k] of one row and
// 2k + s[j] of one column are neighbours, so every cache line and page a
// tile touches is used whole before the next tile, where the plain row by
// row order jumps to a new page for nearly every exchange at long lengths.
// The order of exchanges does not change the permutation, and no two
// exchanges touch the same value, so the rows of tiles may run on several
// threads at once (row r holds r + 1 tiles, hence the dynamic schedule).
template <class Exchange>
inline void ForEachSwap(int m, ThreadTeam* team, Exchange exchange) {
    constexpr int kTile = 8;
    const int rows = (m + kTile - 1) / kTile;
    const Exec exec{team};
    const int parts = exec.Parts(kFineGrain);
    // Rows dealt out in turn, so that every part gets short and long ones.
    exec.ForEach(parts, [&](int part) {
        for (int row = part; row < rows; row += parts) {
            const int k0 = row * kTile;
            const int k1 = k0 + kTile < m ? k0 + kTile : m;
            for (int j0 = 0; j0 <= k0; j0 += kTile) {
                for (int k = k0; k < k1; ++k) {
                    const int j1 = j0 + kTile < k ? j0 + kTile : k;
                    for (int j = j0; j < j1; ++j) {
                        exchange(j, k);
                    }
                }
            }
        }
    });
}

}  // namespace

void FftBitReverse(int nfft, int32_t* scratch, double* data, ThreadTeam* team) {
    assert(IsPowerOfTwo(nfft) && nfft >= 2);
    // A pass over the data: every value read and written once.
    CountTraffic(TrafficKind::kTransforms, int64_t{8} * nfft, int64_t{8} * nfft);
    int32_t* s = scratch;
    int l = 0;
    const int m = BuildScratch(nfft, s, l);
    if (l == 2 * m) {
        ForEachSwap(m, team, [&](int j, int k) { Swap(data, 2 * j + s[k], 2 * k + s[j]); });
    } else {
        const int m2 = 2 * m;
        ForEachSwap(m, team, [&](int j, int k) {
            const int a = 2 * j + s[k];
            const int b = 2 * k + s[j];
            Swap(data, a, b);
            Swap(data, a + m2, b + m2);
        });
    }
}

void FftBitReverseConj(int nfft, int32_t* scratch, double* data, ThreadTeam* team) {
    assert(IsPowerOfTwo(nfft) && nfft >= 2);
    // A pass over the data: every value read and written once.
    CountTraffic(TrafficKind::kTransforms, int64_t{8} * nfft, int64_t{8} * nfft);
    int32_t* s = scratch;
    int l = 0;
    const int m = BuildScratch(nfft, s, l);
    // The fixed points of the reversal (j = k) are conjugated where they are;
    // no exchange touches them.
    if (l == 2 * m) {
        ForEachSwap(m, team, [&](int j, int k) { SwapConj(data, 2 * j + s[k], 2 * k + s[j]); });
        for (int k = 0; k < m; ++k) {
            Conj(data, 2 * k + s[k]);
        }
    } else {
        const int m2 = 2 * m;
        ForEachSwap(m, team, [&](int j, int k) {
            const int a = 2 * j + s[k];
            const int b = 2 * k + s[j];
            SwapConj(data, a, b);
            SwapConj(data, a + m2, b + m2);
        });
        for (int k = 0; k < m; ++k) {
            Conj(data, 2 * k + s[k]);
            Conj(data, 2 * k + s[k] + m2);
        }
    }
}

}  // namespace wexal
