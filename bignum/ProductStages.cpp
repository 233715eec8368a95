// The product stages: forward transforms, the parts of a product that lie
// outside the split loops (exponent terms, value 0, wrap elements), the split
// loop itself and the backward transform; fused where the transforms run in
// rows, the forward rows, the split step and the backward rows chunk couple
// by chunk couple.
#include <cassert>

#include "bignum/ProductDriver.h"
#include "bignum/ProductForms.h"
#include "bignum/ProductSplitKernels.h"
#include "bignum/bignum.h"
#include "fft/fft.h"

namespace wexal {

using detail::ChunkCouple;
using detail::ChunkCoupleOf;
using detail::ChunkCouples;
using detail::Form;
using detail::FormId;
using detail::FusedPathRuns;
using detail::IsFresh;
using detail::kForms;
using detail::kSplitProducts;
using detail::kSplitRanges;
using detail::Operand;
using detail::ProductArrays;
using detail::ProductPath;
using detail::ProductPathFor;
using detail::Target;
using detail::TargetOf;

namespace {

// Elements 1 .. nfft of an FftArray are the transform data.
inline double* Data(double* D) {
    return D + 1;
}
inline const double* Data(const double* D) {
    return D + 1;
}

// The forward transform of a product's data: the spectrum in natural order,
// or in bit-reversed order where products take the transforms that never
// permute; those read only the lower half (all of a whole spread), which
// they fill from the spread's source as they go when BigSpread left it to
// them. With rows false, the bit-reversed transform leaves its row pass to
// the caller.
inline void Forward(int nfft, double* data, const FftWorkspace& ws, const SpreadSource& s,
                    ProductPath path) {
    if (path == ProductPath::kNatural) {
        assert(!s.digits);
        FftComplex(nfft, 1, data, ws);
        return;
    }
    const FftFill fill = TransformDataFill(s);
    const FftFill* f = s.digits ? &fill : nullptr;
    if (path == ProductPath::kFused) {
        FftForwardBeforeRows(nfft, data, ws, !s.whole, f);
    } else {
        FftForwardToBitReversed(nfft, data, ws, !s.whole, f);
    }
}

// The backward transform of a product's spectrum. In bit-reversed order the
// split loop has stored the couples and the value at position 1 conjugated;
// value 0 is conjugated here (by the fused way with its chunk's rows).
inline void Backward(int nfft, double* data, const FftWorkspace& ws, ProductPath path) {
    switch (path) {
        case ProductPath::kNatural:
            FftComplex(nfft, -1, data, ws);
            break;
        case ProductPath::kBitReversed:
            data[1] = -data[1];
            FftBackwardFromBitReversed(nfft, data, ws);
            break;
        case ProductPath::kFused:
            FftBackwardAfterRows(nfft, data, ws);
            break;
    }
}

// The split table of a product's split loop in the order its spectra come
// in, taken after its forward transforms, which may have grown the twiddle
// table over the one held before.
inline SplitTable SplitTableFor(int nfft, const FftWorkspace& ws, ProductPath path) {
    return ws.tables->Split(nfft, path == ProductPath::kNatural ? SplitOrder::kNatural
                                                                : SplitOrder::kBitReversed);
}

// Value 0 of the transform data holds E and O, the sums of the even- and odd-indexed samples; the
// product of (E1, O1) and (E2, O2) is (E1 E2 + O1 O2, E1 O2 + O1 E2).
inline void MulValueZero(const double* A, const double* B, double* out) {
    const double e = A[1] * B[1] + A[2] * B[2];
    const double o = A[1] * B[2] + A[2] * B[1];
    out[1] = e;
    out[2] = o;
}

inline void SquareValueZero(double* A) {
    const double e = A[1] * A[1] + A[2] * A[2];
    const double o = A[2] * (2 * A[1]);
    A[1] = e;
    A[2] = o;
}

// The exponent term and value 0 of a product of form kId, once its
// operands' value 0 is transformed.
template <FormId kId>
void ExponentAndValueZero(const ProductArrays& p) {
    constexpr Form f = kForms[kId];
    double* A = p.a;
    double* B = p.b;
    if constexpr (f.target == Target::kZ) {
        // Z keeps its exponent term: both cross products share it.
        double value0[3];
        MulValueZero(A, B, value0);
        p.z[1] += value0[1];
        p.z[2] += value0[2];
    } else if constexpr (f.b == Operand::kNone) {
        A[0] += A[0];
        SquareValueZero(A);
    } else {
        B[0] += A[0];
        MulValueZero(A, B, B);
    }
}

// The wrap element of a product of form kId.
template <FormId kId>
void WrapElement(int nfft, const ProductArrays& p) {
    constexpr Form f = kForms[kId];
    double* A = p.a;
    double* B = p.b;
    if constexpr (f.target == Target::kZ) {
        p.z[nfft + 1] += A[nfft + 1] * B[nfft + 1];
    } else if constexpr (f.b == Operand::kNone) {
        A[nfft + 1] *= A[nfft + 1];
    } else {
        B[nfft + 1] *= A[nfft + 1];
    }
}

// Counts the bytes of the pass where the spectra of a product of form kId
// meet (MemoryTraffic.h): every array of the product read once; written,
// the target and the operands kept as held transforms, and on the fused
// way every fresh operand (its rows transformed in place).
template <FormId kId>
void CountMiddle(int nfft, bool fused) {
    constexpr Form f = kForms[kId];
    auto written = [&](Operand o, bool target) {
        return target || o == Operand::kFreshKept || (fused && IsFresh(o));
    };
    const int arrays = 1 + int(f.b != Operand::kNone) + int(f.target == Target::kZ);
    const int writes = int(written(f.a, f.target == Target::kA)) +
                       int(f.b != Operand::kNone && written(f.b, f.target == Target::kB)) +
                       int(f.target == Target::kZ);
    const int64_t bytes = int64_t{8} * nfft;
    CountTraffic(TrafficKind::kProductMiddle, arrays * bytes, writes * bytes);
}

// The transform data of the arrays of a product.
inline ProductArrays DataOf(const ProductArrays& p) {
    return {Data(p.a), p.b ? Data(p.b) : nullptr, p.z ? Data(p.z) : nullptr};
}

// The middle of a fused product: on the team, chunk couple by chunk couple,
// the forward rows of both chunks of each fresh operand, then (with the
// exponent term and value 0 in the couple of chunk 0) the split step of the
// couples that lie in them, then the backward rows of the target's two
// chunks, unless the form leaves a spectrum. Every chunk is written by the
// one thread that holds its couple.
template <FormId kId>
void FusedRows(int nfft, const ProductArrays& p, const FftWorkspace& ws, const SpreadSource& as,
               const SpreadSource& bs) {
    constexpr Form f = kForms[kId];
    const FftRowPasses rows(nfft, ws);
    const SplitTable table = SplitTableFor(nfft, ws, ProductPath::kFused);
    const ProductArrays data = DataOf(p);
    double* out = TargetOf<kId>(data);
    const int chunk = rows.chunk();
    ws.exec().For(nfft).ForEach(ChunkCouples(nfft, chunk), [&](int u) {
        const ChunkCouple cc = ChunkCoupleOf(u, chunk);
        const int chunks = cc.second == cc.first ? 1 : 2;
        const int at[2] = {cc.first, cc.second};
        for (int i = 0; i < chunks; ++i) {
            if constexpr (IsFresh(f.a)) rows.Forward(data.a, at[i], !as.whole);
            if constexpr (f.b == Operand::kFresh) rows.Forward(data.b, at[i], !bs.whole);
        }
        if (u == 0) ExponentAndValueZero<kId>(p);
        kSplitRanges[kId](nfft, data, table, cc.cBegin, cc.cEnd, ws.kernel);
        if constexpr (!f.spectral) {
            if (u == 0) out[1] = -out[1];
            for (int i = 0; i < chunks; ++i)
                rows.Backward(out, at[i]);
        }
    });
}

// A product of form kId on the FftArrays p (ProductForms.h): the forward
// transforms of its fresh operands, the exponent term, value 0, the split
// loop and the wrap element, then the backward transform of the target
// unless the form leaves a spectrum.
template <FormId kId>
void FftProduct(int nfft, const ProductArrays& p, const FftWorkspace& ws, const SpreadSource& as,
                const SpreadSource& bs, ProductPath path) {
    constexpr Form f = kForms[kId];
    assert(path != ProductPath::kFused || FusedPathRuns(nfft, ws));
    if constexpr (IsFresh(f.a)) Forward(nfft, Data(p.a), ws, as, path);
    if constexpr (f.b == Operand::kFresh) Forward(nfft, Data(p.b), ws, bs, path);
    CountMiddle<kId>(nfft, path == ProductPath::kFused);
    if (path == ProductPath::kFused) {
        FusedRows<kId>(nfft, p, ws, as, bs);
    } else {
        ExponentAndValueZero<kId>(p);
        if (nfft > 2) {
            kSplitProducts[kId](nfft, DataOf(p), SplitTableFor(nfft, ws, path),
                                ws.exec().For(nfft).team, ws.kernel);
        }
    }
    WrapElement<kId>(nfft, p);
    if constexpr (!f.spectral) Backward(nfft, Data(TargetOf<kId>(p)), ws, path);
    if (ws.passDoubles) *ws.passDoubles += int64_t{detail::ProductPasses(kId, nfft, ws, path)} * nfft;
}

// The public forms take the way of their length.
template <FormId kId>
void FftProduct(int nfft, const ProductArrays& p, const FftWorkspace& ws, const SpreadSource& as,
                const SpreadSource& bs) {
    FftProduct<kId>(nfft, p, ws, as, bs, ProductPathFor(nfft, ws));
}

// Held operands are only read, unless the product goes into them.
inline double* Held(const double* H) {
    return const_cast<double*>(H);
}

}  // namespace

namespace detail {

bool FusedPathRuns(int nfft, const FftWorkspace& ws) {
    if (nfft < kFftBitReversedMin) return false;
    const int chunk = FftRowChunk(nfft, ws);
    return chunk >= 64 && chunk < nfft;
}

ProductPath ProductPathFor(int nfft, const FftWorkspace& ws) {
    if (!FftProductsBitReversed(nfft, ws)) return ProductPath::kNatural;
    return ws.fuseProducts && FusedPathRuns(nfft, ws) ? ProductPath::kFused
                                                      : ProductPath::kBitReversed;
}

// Chunk q holds positions q C .. q C + C - 1 (C = chunk / 2 complex values).
// Chunk 0 holds value 0, value N/2 at position 1 and every octave of
// positions below C with its couples (c = 1 .. C/2 - 1); chunk 1 is the
// octave [C, 2C), its own mirror (c = C/2 .. C - 1). Above, an octave [QC,
// 2QC) holds chunks Q .. 2Q - 1, and position p its mirror 3QC - 1 - p, so
// chunk q holds the mirrors of chunk 3Q - 1 - q: chunk couple u >= 2 is
// couple block k = u - 1 (c = k C .. k C + C - 1), with K the largest power
// of two up to k, chunks k + K and 5K - 1 - k.
ChunkCouple ChunkCoupleOf(int u, int chunk) {
    const int C = chunk / 2;
    if (u == 0) return {0, 0, 1, C / 2};
    if (u == 1) return {1, 1, C / 2, C};
    const int k = u - 1;
    int K = 1;
    while (2 * K <= k)
        K *= 2;
    return {k + K, 5 * K - 1 - k, k * C, k * C + C};
}

int ProductPasses(FormId id, int nfft, const FftWorkspace& ws, ProductPath path) {
    const Form f = kForms[id];
    // Each transform's passes: FftComplex adds its bit reversal; the fused
    // way runs the row passes with the split step.
    int transform = FftPassesOverMemory(nfft, ws);
    if (path == ProductPath::kNatural) transform += 1;
    if (path == ProductPath::kFused) transform -= 1;
    const int fresh = int(IsFresh(f.a)) + int(IsFresh(f.b));
    const int arrays = 1 + int(f.b != Operand::kNone) + int(f.target == Target::kZ);
    return fresh * transform + arrays + (f.spectral ? 0 : transform);
}

const ProductDriver kProductDrivers[kFormCount] = {
    FftProduct<kMulPair>,     FftProduct<kMulHeld>,       FftProduct<kMulIntoHeld>,
    FftProduct<kMulSpectral>, FftProduct<kMulAccumulate>, FftProduct<kSquare>,
    FftProduct<kSquareHeld>,
};

}  // namespace detail

void FftMulPair(int nfft, double* X, double* Y, const FftWorkspace& ws, const SpreadSource& xs,
                const SpreadSource& ys) {
    FftProduct<detail::kMulPair>(nfft, {X, Y}, ws, xs, ys);
}

void FftMulHeld(int nfft, const double* H, double* Y, const FftWorkspace& ws,
                const SpreadSource& ys) {
    FftProduct<detail::kMulHeld>(nfft, {Held(H), Y}, ws, {}, ys);
}

void FftMulIntoHeld(int nfft, double* X, double* H, const FftWorkspace& ws,
                    const SpreadSource& xs) {
    FftProduct<detail::kMulIntoHeld>(nfft, {X, H}, ws, xs, {});
}

void FftMulSpectral(int nfft, double* X, double* Y, const FftWorkspace& ws, const SpreadSource& xs,
                    const SpreadSource& ys) {
    FftProduct<detail::kMulSpectral>(nfft, {X, Y}, ws, xs, ys);
}

void FftMulAccumulate(int nfft, const double* H, double* Y, double* Z, const FftWorkspace& ws,
                      const SpreadSource& ys) {
    FftProduct<detail::kMulAccumulate>(nfft, {Held(H), Y, Z}, ws, {}, ys);
}

void FftSquare(int nfft, double* X, const FftWorkspace& ws, const SpreadSource& xs) {
    FftProduct<detail::kSquare>(nfft, {X}, ws, xs, {});
}

void FftSquareHeld(int nfft, double* H, const FftWorkspace& ws) {
    FftProduct<detail::kSquareHeld>(nfft, {H}, ws, {}, {});
}

}  // namespace wexal
