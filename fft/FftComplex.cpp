// In-place complex DFT: radix-8 decimation in frequency on bit-reversed input.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <initializer_list>

#include "fft/FftKernels.h"
#include "fft/fft.h"

namespace wexal {
namespace {

inline bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

struct Complex {
    double re;
    double im;
};

inline Complex Load(const double* p) {
    return {p[0], p[1]};
}
// Stores z, or its conjugate for the last stage of a backward transform.
template <bool kConj>
inline void Store(double* p, Complex z) {
    p[0] = z.re;
    p[1] = kConj ? -z.im : z.im;
}
inline Complex operator+(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}
inline Complex operator-(Complex a, Complex b) {
    return {a.re - b.re, a.im - b.im};
}
inline Complex operator-(Complex a) {
    return {-a.re, -a.im};
}
// i z: an exchange of parts and one sign change.
inline Complex MulI(Complex z) {
    return {-z.im, z.re};
}
// w z = (ax - by) + i(ay + bx) for w = a + ib, z = x + iy.
inline Complex Mul(Complex w, Complex z) {
    return {w.re * z.re - w.im * z.im, w.re * z.im + w.im * z.re};
}
// conj(w) z.
inline Complex MulConj(Complex w, Complex z) {
    return {w.re * z.re + w.im * z.im, w.re * z.im - w.im * z.re};
}
// e^{i pi/4} z = c(x - y) + i c(x + y), with c = cos(pi/4) from the table.
inline Complex MulZeta(Complex z, double c) {
    return {c * (z.re - z.im), c * (z.re + z.im)};
}

// Radix-2 butterfly: (u0 + u1, u0 - u1).
inline void Butterfly(Complex& a, Complex& b) {
    const Complex s = a + b;
    b = a - b;
    a = s;
}

// The 4-point forward DFT of (u0, u2, u1, u3), in place.
[[gnu::always_inline]] inline void Kernel4(Complex u[4]) {
    const Complex p0 = u[0] + u[1];
    const Complex q0 = u[0] - u[1];
    const Complex p1 = u[2] + u[3];
    const Complex iq1 = MulI(u[2] - u[3]);
    u[0] = p0 + p1;
    u[1] = q0 + iq1;
    u[2] = p0 - p1;
    u[3] = q0 - iq1;
}

// The 8-point forward DFT of the set read in bit-reversed order (0,4,2,6,1,5,3,7),
// in place: two 4-point transforms E (even inputs) and F (odd inputs) joined by
// v_k = E_k + z^k F_k, v_{k+4} = E_k - z^k F_k with z = e^{i pi/4}.
[[gnu::always_inline]] inline void Kernel8(Complex u[8], double c) {
    Complex e[4] = {u[0], u[1], u[2], u[3]};
    Complex f[4] = {u[4], u[5], u[6], u[7]};
    Kernel4(e);
    Kernel4(f);
    const Complex f1 = MulZeta(f[1], c);
    const Complex f2 = MulI(f[2]);
    const Complex f3 = MulI(MulZeta(f[3], c));
    u[0] = e[0] + f[0];
    u[4] = e[0] - f[0];
    u[1] = e[1] + f1;
    u[5] = e[1] - f1;
    u[2] = e[2] + f2;
    u[6] = e[2] - f2;
    u[3] = e[3] + f3;
    u[7] = e[3] - f3;
}

// The 4-point forward DFT of (u0, u1, u2, u3) in natural order, its outputs
// stored in bit-reversed order (v0, v2, v1, v3): the transpose of Kernel4.
[[gnu::always_inline]] inline void Kernel4T(Complex u[4]) {
    const Complex p0 = u[0] + u[2];
    const Complex q0 = u[0] - u[2];
    const Complex p1 = u[1] + u[3];
    const Complex iq1 = MulI(u[1] - u[3]);
    u[0] = p0 + p1;
    u[1] = p0 - p1;
    u[2] = q0 + iq1;
    u[3] = q0 - iq1;
}

// The 8-point forward DFT of a set in natural order, its outputs stored in
// bit-reversed order: the transpose of Kernel8. The even outputs are the
// 4-point transform of a_m = u_m + u_{m+4}, the odd ones that of
// b_m = z^m (u_m - u_{m+4}).
[[gnu::always_inline]] inline void Kernel8T(Complex u[8], double c) {
    Complex a[4];
    Complex b[4];
    for (int m = 0; m < 4; ++m) {
        a[m] = u[m] + u[m + 4];
        b[m] = u[m] - u[m + 4];
    }
    b[1] = MulZeta(b[1], c);
    b[2] = MulI(b[2]);
    b[3] = MulI(MulZeta(b[3], c));
    Kernel4T(a);
    Kernel4T(b);
    for (int m = 0; m < 4; ++m) {
        u[m] = a[m];
        u[m + 4] = b[m];
    }
}

template <int kRadix>
[[gnu::always_inline]] inline void LoadSet(const double* p, int stride, Complex u[]) {
    for (int m = 0; m < kRadix; ++m) {
        u[m] = Load(p + m * stride);
    }
}

template <int kRadix, bool kConj = false>
[[gnu::always_inline]] inline void StoreSet(double* p, int stride, const Complex v[]) {
    for (int m = 0; m < kRadix; ++m) {
        Store<kConj>(p + m * stride, v[m]);
    }
}

// Block 1 twiddle w = e^{i pi/8}: every power comes from w, c and i alone.
[[gnu::always_inline]] inline void TwiddleBlock1(Complex v[8], Complex w, double c) {
    v[1] = Mul(w, v[1]);
    v[2] = MulZeta(v[2], c);        // w^2 = z
    v[3] = MulI(MulConj(w, v[3]));  // w^3 = i conj(w)
    v[4] = MulI(v[4]);              // w^4 = i
    v[5] = MulI(Mul(w, v[5]));      // w^5 = i w
    v[6] = MulI(MulZeta(v[6], c));  // w^6 = i z
    v[7] = -MulConj(w, v[7]);       // w^7 = -conj(w)
}

// The seven powers of a general block twiddle, from the stored w and w^2 by
// cos((m+k)x) = cos((m-k)x) - 2 sin(mx) sin(kx) and
// sin((m+k)x) = 2 sin(mx) cos(kx) - sin((m-k)x), with m = 2, then m = 4.
struct BlockTwiddles {
    Complex w[8];  // w[k] = w^k for k = 1..7
};

[[gnu::always_inline]] inline BlockTwiddles DeriveTwiddles(const double* pair) {
    BlockTwiddles b;
    Complex* w = b.w;
    w[0] = {1, 0};
    w[1] = {pair[0], pair[1]};
    w[2] = {pair[2], pair[3]};
    const double t = 2 * w[2].im;
    w[3] = {w[1].re - t * w[1].im, t * w[1].re - w[1].im};
    w[4] = {1 - t * w[2].im, t * w[2].re};
    const double t4 = 2 * w[4].im;
    w[5] = {w[3].re - t4 * w[1].im, t4 * w[1].re - w[3].im};
    w[6] = {w[2].re - t4 * w[2].im, t4 * w[2].re - w[2].im};
    w[7] = {w[1].re - t4 * w[3].im, t4 * w[3].re - w[1].im};
    return b;
}

[[gnu::always_inline]] inline void TwiddleGeneral(Complex v[8], const BlockTwiddles& b) {
    for (int k = 1; k < 8; ++k) {
        v[k] = Mul(b.w[k], v[k]);
    }
}

// One radix-8 set at p with span stride doubles: the 8-point kernel, then
// the twiddles of its block. The transposed set (kT) takes the twiddles
// first and then the transposed kernel.
template <bool kT, class Twiddle>
[[gnu::always_inline]] inline void RunSet(double* p, int stride, double c, Twiddle twiddle) {
    Complex u[8];
    LoadSet<8>(p, stride, u);
    if constexpr (kT) {
        twiddle(u);
        Kernel8T(u, c);
    } else {
        Kernel8(u, c);
        twiddle(u);
    }
    StoreSet<8>(p, stride, u);
}

// Block 0: no twiddles.
template <bool kT = false>
[[gnu::always_inline]] inline void SetBlock0(double* p, int stride, double c) {
    RunSet<kT>(p, stride, c, [](Complex*) {});
}

template <bool kT = false>
[[gnu::always_inline]] inline void SetBlock1(double* p, int stride, double c, Complex w) {
    RunSet<kT>(p, stride, c, [&](Complex* u) { TwiddleBlock1(u, w, c); });
}

template <bool kT = false>
[[gnu::always_inline]] inline void SetGeneral(double* p, int stride, double c,
                                              const BlockTwiddles& b) {
    RunSet<kT>(p, stride, c, [&](Complex* u) { TwiddleGeneral(u, b); });
}

// Final stages: one block with w = 1, sets of kRadix values at span l doubles
// over n = kRadix * l doubles; the conjugating form ends a backward transform.
template <int kRadix, bool kConj>
inline void FinalRadix(int l, double* data, double c, int i0, int i1) {
    for (int i = i0; i < i1; i += 2) {
        Complex u[kRadix];
        LoadSet<kRadix>(data + i, l, u);
        if constexpr (kRadix == 8) {
            Kernel8(u, c);
        } else if constexpr (kRadix == 4) {
            Kernel4(u);
        } else {
            Butterfly(u[0], u[1]);
        }
        StoreSet<kRadix, kConj>(data + i, l, u);
    }
}

void ScalarFinalSets(int radix, bool conj, int l, double* data, double c, int i0, int i1) {
    if (radix == 8) {
        conj ? FinalRadix<8, true>(l, data, c, i0, i1) : FinalRadix<8, false>(l, data, c, i0, i1);
    } else if (radix == 4) {
        conj ? FinalRadix<4, true>(l, data, c, i0, i1) : FinalRadix<4, false>(l, data, c, i0, i1);
    } else {
        conj ? FinalRadix<2, true>(l, data, c, i0, i1) : FinalRadix<2, false>(l, data, c, i0, i1);
    }
}

// Final stages of a forward transform that leaves bit-reversed order: the
// transposed radix-4 kernel, or the butterfly, which is its own transpose.
void ScalarFinalSetsT(int radix, int l, double* data, int i0, int i1) {
    for (int i = i0; i < i1; i += 2) {
        Complex u[4];
        if (radix == 4) {
            LoadSet<4>(data + i, l, u);
            Kernel4T(u);
            StoreSet<4>(data + i, l, u);
        } else {
            LoadSet<2>(data + i, l, u);
            Butterfly(u[0], u[1]);
            StoreSet<2>(data + i, l, u);
        }
    }
}

// The first stage of a forward transform that leaves bit-reversed order, on
// data whose upper half is zero: Kernel8T, Kernel4T or the butterfly
// without the zero terms, over the sets of the one block.
void ScalarHalfSetsT(int radix, int l, double* data, double c, int i0, int i1) {
    for (int i = i0; i < i1; i += 2) {
        Complex u[8];
        if (radix == 8) {
            LoadSet<4>(data + i, l, u);
            Complex b[4] = {u[0], MulZeta(u[1], c), MulI(u[2]), MulI(MulZeta(u[3], c))};
            Kernel4T(u);
            Kernel4T(b);
            for (int m = 0; m < 4; ++m) {
                u[m + 4] = b[m];
            }
            StoreSet<8>(data + i, l, u);
        } else if (radix == 4) {
            LoadSet<2>(data + i, l, u);
            const Complex iu1 = MulI(u[1]);
            u[2] = u[0] + iu1;
            u[3] = u[0] - iu1;
            Butterfly(u[0], u[1]);
            StoreSet<4>(data + i, l, u);
        } else {
            u[1] = u[0] = Load(data + i);
            StoreSet<2>(data + i, l, u);
        }
    }
}

// The sets i0 .. i1 - 2 of block g of a middle stage of span l, plain or transposed.
template <bool kT>
void ScalarMiddleSetsOf(int l, double* block, const double* fftTable, int g, int i0, int i1) {
    const double c = fftTable[2];
    if (g == 0) {
        for (int i = i0; i < i1; i += 2) {
            SetBlock0<kT>(block + i, l, c);
        }
    } else if (g == 1) {
        const Complex w1 = Load(fftTable + 4);
        for (int i = i0; i < i1; i += 2) {
            SetBlock1<kT>(block + i, l, c, w1);
        }
    } else {
        const BlockTwiddles b = DeriveTwiddles(fftTable + 4 * g);
        for (int i = i0; i < i1; i += 2) {
            SetGeneral<kT>(block + i, l, c, b);
        }
    }
}

void ScalarMiddleSets(int l, double* block, const double* fftTable, int g, int i0, int i1) {
    ScalarMiddleSetsOf<false>(l, block, fftTable, g, i0, i1);
}

void ScalarMiddleSetsT(int l, double* block, const double* fftTable, int g, int i0, int i1) {
    ScalarMiddleSetsOf<true>(l, block, fftTable, g, i0, i1);
}

// The transposed first stage over the sets whose doubles lie in [lo, hi):
// the last stage of a forward transform that leaves bit-reversed order.
void FirstStageRangeT(double* data, const double* fftTable, int lo, int hi) {
    const double c = fftTable[2];
    for (int base = lo; base < hi; base += 16) {
        const int g = base / 16;
        if (g == 0) {
            SetBlock0<true>(data, 2, c);
        } else if (g == 1) {
            SetBlock1<true>(data + 16, 2, c, Load(fftTable + 4));
        } else {
            SetGeneral<true>(data + base, 2, c, DeriveTwiddles(fftTable + 4 * g));
        }
    }
}

// The first stage over the sets whose doubles lie in [lo, hi); set g is
// twiddled by block g's w_g whichever range it is run in.
void FirstStageRange(double* data, const double* fftTable, int lo, int hi) {
    const double c = fftTable[2];
    for (int base = lo; base < hi; base += 16) {
        const int g = base / 16;
        if (g == 0) {
            SetBlock0(data, 2, c);
        } else if (g == 1) {
            SetBlock1(data + 16, 2, c, Load(fftTable + 4));
        } else {
            SetGeneral(data + base, 2, c, DeriveTwiddles(fftTable + 4 * g));
        }
    }
}

// How a transform runs: its kernel level and the threads of its fork-join loops.
struct Runner {
    const detail::FftKernelTable* kernels;
    ThreadTeam* team;  // none: one thread
};

// A set of a middle or final stage spans doubles i + m l; spans shorter than
// a vector run with the scalar kernels.
inline const detail::FftKernelTable& KernelsFor(const Runner& run, int l) {
    return l % run.kernels->width == 0 ? *run.kernels : detail::FftScalarKernels();
}

// The plain or the transposed middle-stage kernel of a kernel table.
template <bool kT>
inline auto MiddleSetsOf(const detail::FftKernelTable& k) {
    return kT ? k.middleSetsT : k.middleSets;
}

// A middle stage of span l over the blocks (8l doubles each) in [lo, hi).
template <bool kT = false>
void MiddleStageRange(const Runner& run, int l, double* data, const double* fftTable, int lo,
                      int hi) {
    const auto sets = MiddleSetsOf<kT>(KernelsFor(run, l));
    for (int base = lo; base < hi; base += 8 * l) {
        sets(l, data + base, fftTable, base / (8 * l), 0, l);
    }
}

// Into how many parts of sets to cut each of blocks blocks of span l, so that
// every thread gets a few parts while each part stays a whole number of vectors.
int PartsPerBlock(const Runner& run, int blocks, int l) {
    int parts = 1;
    while (blocks * parts < 4 * TeamSize(run.team) && l / parts >= 256) {
        parts *= 2;
    }
    return parts;
}

// A middle stage of span l over the whole array, its blocks or parts of them
// shared out among the threads.
template <bool kT = false>
void MiddleStageParallel(const Runner& run, int n, int l, double* data, const double* fftTable) {
    const auto sets = MiddleSetsOf<kT>(KernelsFor(run, l));
    const int blocks = n / (8 * l);
    const int parts = PartsPerBlock(run, blocks, l);
    const int partLength = l / parts;
    const int units = blocks * parts;
    ForEachOn(run.team, units, [&](int unit) {
        const int g = unit / parts;
        const int i0 = (unit % parts) * partLength;
        sets(l, data + 8 * l * g, fftTable, g, i0, i0 + partLength);
    });
}

void FinalStage(const Runner& run, int radix, bool conj, int l, double* data, double c) {
    const detail::FftKernelTable& k = KernelsFor(run, l);
    const int parts = PartsPerBlock(run, 1, l);
    const int partLength = l / parts;
    ForEachOn(run.team, parts, [&](int part) {
        k.finalSets(radix, conj, l, data, c, part * partLength, (part + 1) * partLength);
    });
}

void FinalStageT(const Runner& run, int radix, int l, double* data) {
    const detail::FftKernelTable& k = KernelsFor(run, l);
    const int parts = PartsPerBlock(run, 1, l);
    const int partLength = l / parts;
    ForEachOn(run.team, parts, [&](int part) {
        k.finalSetsT(radix, l, data, part * partLength, (part + 1) * partLength);
    });
}

// Every block of a stage depends only on the block of 8 sub-blocks of the
// stage before it that it covers, so the stages whose blocks fit in a chunk
// of kChunk doubles can run chunk by chunk while the chunk stays in cache,
// instead of one pass over the whole array per stage. The arithmetic of
// every set is unchanged, and so is the result, bit for bit. Chunks are
// independent of each other, so the threads share them out. A chunk of
// 2^16 doubles (512 KiB, within a core's second-level cache) takes the
// stages up to span 8192, one pass over memory fewer than 2^15 would.
constexpr int kChunk = 1 << 16;

// The chunk of a transform of n doubles: kChunk, or on a team a shorter one
// when the transform would otherwise have fewer than two chunks for each
// thread, at 2^17 doubles and below with two threads, where one chunk held
// most of the work. The stages that a shorter chunk no longer holds run
// over the whole array, which at those lengths is in cache anyway.
constexpr int kLeastChunk = 1 << 12;

int ChunkFor(const Runner& run, int n) {
    int chunk = n < kChunk ? n : kChunk;
    if (run.team) {
        while (n / chunk < 2 * run.team->size() && chunk > kLeastChunk) {
            chunk /= 2;
        }
    }
    return chunk;
}

// The first span (lEnd at most) whose blocks are larger than a chunk: the
// stages of shorter span run chunk by chunk.
int FirstSpanBeyond(int chunk, int lEnd) {
    int l = 16;
    while (l < lEnd && 8 * l <= chunk) {
        l *= 8;
    }
    return l;
}

// Runs the first stage and the middle stages of span below lEnd (those that
// run before the final stage) and returns the span of the stage that follows.
int RadixEightStages(const Runner& run, int n, int lEnd, double* data, const double* fftTable) {
    const int chunk = ChunkFor(run, n);
    const int lLocal = FirstSpanBeyond(chunk, lEnd);
    const int chunks = n / chunk;
    ForEachOn(run.team, chunks, [&](int index) {
        const int lo = index * chunk;
        run.kernels->firstSets(data, fftTable, lo, lo + chunk);
        for (int l = 16; l < lLocal; l *= 8) {
            MiddleStageRange(run, l, data, fftTable, lo, lo + chunk);
        }
    });
    int l = lLocal;
    for (; l < lEnd; l *= 8) {
        MiddleStageParallel(run, n, l, data, fftTable);
    }
    return l;
}

// The transpose of RadixEightStages: the middle stages of span below lEnd
// from the longest span down, each set twiddled before its transposed
// kernel, then the transposed first stage; the short spans chunk by chunk.
void RadixEightStagesT(const Runner& run, int n, int lEnd, double* data, const double* fftTable) {
    const int chunk = ChunkFor(run, n);
    const int lLocal = FirstSpanBeyond(chunk, lEnd);
    for (int l = lEnd / 8; l >= lLocal; l /= 8) {
        MiddleStageParallel<true>(run, n, l, data, fftTable);
    }
    const int chunks = n / chunk;
    ForEachOn(run.team, chunks, [&](int index) {
        const int lo = index * chunk;
        for (int l = lLocal / 8; l >= 16; l /= 8) {
            MiddleStageRange<true>(run, l, data, fftTable, lo, lo + chunk);
        }
        run.kernels->firstSetsT(data, fftTable, lo, lo + chunk);
    });
}

// The first stage of a forward transform that leaves bit-reversed order, on
// n doubles of which only 0 .. n/2 are read, the rest taken as zero: the one
// block of radix n/l at span l, each set's upper half zero but for the real
// value x at n/2, which set 0 takes afterwards, adding it to the first half
// of its outputs and subtracting it from the second (the 8-, 4- and 2-point
// kernels give every output value 0 plus or minus value radix/2). With a
// fill, the values each run of kFillSets sets reads are made just before.
constexpr int kFillSets = 1 << 11;

void HalfStageT(const Runner& run, int n, int l, double* data, double c, const FftFill* fill) {
    const int radix = n / l;
    if (fill) {
        int link = -1;
        fill->fill(fill->context, data, n / 2, n / 2 + 1, link);
    }
    const double x = data[n / 2];
    const detail::FftKernelTable& k = KernelsFor(run, l);
    const int parts = PartsPerBlock(run, 1, l);
    const int partLength = l / parts;
    ForEachOn(run.team, parts, [&](int part) {
        // From the last sets of the part down, each value range of a set
        // right below the one filled before it.
        int link[4] = {-1, -1, -1, -1};
        const int start = part * partLength;
        for (int to = (part + 1) * partLength; to > start; to -= kFillSets) {
            const int i = std::max(to - kFillSets, start);
            if (fill) {
                for (int m = 0; m < radix / 2; ++m) {
                    fill->fill(fill->context, data, i + m * l, to + m * l, link[m]);
                }
            }
            k.halfSetsT(radix, l, data, c, i, to);
        }
    });
    for (int m = 0; m < radix; ++m) {
        data[m * l] += m < radix / 2 ? x : -x;
    }
}

// The transpose of ForwardStages on natural-order data: the same spectrum,
// left in bit-reversed order, since the transform matrix is symmetric and
// the stages compute it times the bit reversal. With lowerHalfOnly the
// first stage reads only doubles 0 .. n/2 (n >= 64).
void ForwardStagesT(const Runner& run, int n, double* data, const double* fftTable,
                    bool lowerHalfOnly, const FftFill* fill) {
    int lEnd = 2;
    if (n >= 16) {
        lEnd = 16;
        while (8 * lEnd <= n) {
            lEnd *= 8;
        }
    }
    if (lowerHalfOnly) {
        assert(n >= 64);
        // The first stage is the radix-4 or radix-2 one at span lEnd, or
        // the radix-8 one at span n/8, which the stages below then skip.
        const int l = n == lEnd ? n / 8 : lEnd;
        HalfStageT(run, n, l, data, fftTable[2], fill);
        RadixEightStagesT(run, n, n == lEnd ? lEnd / 8 : lEnd, data, fftTable);
        return;
    }
    if (n == 4 * lEnd) {
        FinalStageT(run, 4, lEnd, data);
    } else if (n == 2 * lEnd) {
        FinalStageT(run, 2, lEnd, data);
    }
    if (n >= 16) RadixEightStagesT(run, n, lEnd, data, fftTable);
}

// Radix-8 stages of growing span (every span l with 8l <= n), then one
// radix-4 or radix-2 stage for the factor of the length that is left.
void ForwardStages(const Runner& run, int n, double* data, const double* fftTable) {
    int l = 2;
    if (n >= 16) {
        // The spans that run: 16, 128, ... while 8l <= n.
        int lEnd = 16;
        while (8 * lEnd <= n) {
            lEnd *= 8;
        }
        l = RadixEightStages(run, n, lEnd, data, fftTable);
    }
    if (n == 4 * l) {
        FinalStage(run, 4, false, l, data, 0);
    } else if (n == 2 * l) {
        FinalStage(run, 2, false, l, data, 0);
    }
}

// The forward stages on conjugated input, with the last radix-8 step left to
// a conjugating final stage, so that conj(DFT+(conj z)) = DFT-(z) comes out
// without a pass of its own.
void BackwardStages(const Runner& run, int n, double* data, const double* fftTable) {
    int l = 2;
    if (n > 16) {
        // The middle spans that run: 16, 128, ... while 8l < n.
        int lEnd = 16;
        while (8 * lEnd < n) {
            lEnd *= 8;
        }
        l = RadixEightStages(run, n, lEnd, data, fftTable);
    }
    if (n > 4 * l) {
        FinalStage(run, 8, true, l, data, fftTable[2]);
    } else if (n == 4 * l) {
        FinalStage(run, 4, true, l, data, 0);
    } else {
        FinalStage(run, 2, true, l, data, 0);
    }
}

const Runner kScalarRunner{&detail::FftScalarKernels(), nullptr};

}  // namespace

// After the bit reversal, set g of the first stage holds z_{a + jN/8}, j = 0..7
// in bit-reversed order, with a = rev(g) over log2(N/8) bits. Its 8-point DFT
// times w^{ak} (w = e^{2 pi i/N}; the table stores w^a as pair g) leaves at
// position k of every set the input of an N/8-point transform over a, again in
// bit-reversed order: the middle stages repeat the same step on those, and
// the final radix-4 or radix-2 stage, twiddle-free, completes the spectrum in
// natural order.
void FftFirstStage(int n, double* data, const double* fftTable) {
    assert(IsPowerOfTwo(n) && n >= 16);
    FirstStageRange(data, fftTable, 0, n);
}

void FftMiddleStage(int n, int l, double* data, const double* fftTable) {
    assert(IsPowerOfTwo(n) && IsPowerOfTwo(l) && l >= 16 && l <= n / 8);
    MiddleStageRange(kScalarRunner, l, data, fftTable, 0, n);
}

void FftForwardStages(int n, double* data, const double* fftTable) {
    assert(IsPowerOfTwo(n) && n >= 4);
    ForwardStages(kScalarRunner, n, data, fftTable);
}

void FftBackwardStages(int n, double* data, const double* fftTable) {
    assert(IsPowerOfTwo(n) && n >= 4);
    BackwardStages(kScalarRunner, n, data, fftTable);
}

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
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   FftKernelSupported(FftKernel::kAvx2);
        case FftKernel::kScalar:
            break;
    }
    return true;
}

FftKernel FftBestKernel() {
    for (FftKernel k : {FftKernel::kAvx512, FftKernel::kAvx2}) {
        if (FftKernelSupported(k)) return k;
    }
    return FftKernel::kScalar;
}

namespace detail {
const FftKernelTable& FftScalarKernels() {
    static constexpr FftKernelTable table{
        ScalarMiddleSets, ScalarFinalSets, ScalarMiddleSetsT, ScalarFinalSetsT,
        ScalarHalfSetsT,  FirstStageRange, FirstStageRangeT,  2};
    return table;
}
}  // namespace detail

namespace {

// The runner of a transform of nfft doubles with ws, after growing the
// twiddle table when nfft needs more of it. A longer table serves unchanged
// (prefix property), so only growth rebuilds.
Runner PrepareRun(int nfft, const FftWorkspace& ws) {
    assert(IsPowerOfTwo(nfft) && nfft >= 2);
    assert(twiddleLength(ws.fftIndex) >= 0);
    if (nfft > 4 * int64_t{twiddleLength(ws.fftIndex)}) {
        FftMakeTwiddles(nfft >> 2, ws.fftIndex, ws.fftTable);
    }
    const detail::FftKernelTable* kernels = &detail::FftScalarKernels();
    if (ws.kernel == FftKernel::kAvx512 && FftKernelSupported(FftKernel::kAvx512)) {
        kernels = &detail::FftAvx512Kernels();
    } else if (ws.kernel != FftKernel::kScalar && FftKernelSupported(FftKernel::kAvx2)) {
        kernels = &detail::FftAvx2Kernels();
    }
    return Runner{kernels, nfft >= kFftParallelMin ? ws.team : nullptr};
}

}  // namespace

void FftComplex(int nfft, int direction, double* data, const FftWorkspace& ws) {
    const Runner run = PrepareRun(nfft, ws);
    int32_t* scratch = ws.fftIndex + kScratchWord;
    if (nfft > 4) {
        if (direction >= 0) {
            FftBitReverse(nfft, scratch, data, run.team);
            ForwardStages(run, nfft, data, ws.fftTable);
        } else {
            FftBitReverseConj(nfft, scratch, data, run.team);
            BackwardStages(run, nfft, data, ws.fftTable);
        }
    } else if (nfft == 4) {
        // The 2-point transform is the same in both directions.
        ForwardStages(run, 4, data, ws.fftTable);
    }
}

void FftForwardToBitReversed(int nfft, double* data, const FftWorkspace& ws, bool lowerHalfOnly,
                             const FftFill* fill) {
    assert(nfft >= 16 && (lowerHalfOnly || !fill));
    ForwardStagesT(PrepareRun(nfft, ws), nfft, data, ws.fftTable, lowerHalfOnly, fill);
}

void FftBackwardFromBitReversed(int nfft, double* data, const FftWorkspace& ws) {
    assert(nfft >= 16);
    BackwardStages(PrepareRun(nfft, ws), nfft, data, ws.fftTable);
}

bool FftProductsBitReversed(int nfft, const FftWorkspace& ws) {
    return nfft >= kFftBitReversedMin && ws.kernel != FftKernel::kScalar &&
           FftKernelSupported(FftKernel::kAvx2);
}

void FftComplex(int nfft, int direction, double* data, int32_t* fftIndex, double* fftTable) {
    FftComplex(nfft, direction, data,
               FftWorkspace{fftIndex, fftTable, nullptr, FftKernel::kScalar});
}

}  // namespace wexal
