// The product stages: forward transforms, the parts of a product that lie
// outside the split loops (exponent terms, value 0, wrap elements), the split
// loop itself and the backward transform.
#include <cassert>

#include "bignum/ProductForms.h"
#include "bignum/ProductSplitKernels.h"
#include "bignum/bignum.h"
#include "fft/fft.h"

namespace wexal {
namespace {

// Elements 1 .. nfft of an FftArray are the transform data.
inline double* Data(double* D) {
    return D + 1;
}
inline const double* Data(const double* D) {
    return D + 1;
}

// The team of a product's split loop: none below kParallelMin doubles.
inline ThreadTeam* SplitTeam(int nfft, const FftWorkspace& ws) {
    return ws.exec().For(nfft).team;
}

// The forward transform of a product's data: the spectrum in natural order,
// or in bit-reversed order where products take the transforms that never
// permute; those read only the lower half (all of a whole spread), which
// they fill from the spread's source as they go when BigSpread left it to them.
inline void Forward(int nfft, double* data, const FftWorkspace& ws, const SpreadSource& s) {
    if (FftProductsBitReversed(nfft, ws)) {
        const FftFill fill = TransformDataFill(s);
        FftForwardToBitReversed(nfft, data, ws, !s.whole, s.digits ? &fill : nullptr);
    } else {
        assert(!s.digits);
        FftComplex(nfft, 1, data, ws);
    }
}

// The backward transform of a product's spectrum. In bit-reversed order the
// split loop has stored the couples and the value at position 1 conjugated;
// value 0 is conjugated here.
inline void Backward(int nfft, double* data, const FftWorkspace& ws) {
    if (FftProductsBitReversed(nfft, ws)) {
        data[1] = -data[1];
        FftBackwardFromBitReversed(nfft, data, ws);
    } else {
        FftComplex(nfft, -1, data, ws);
    }
}

// The split table of a product's split loop in the order its spectra come
// in, taken after its forward transforms, which may have grown the twiddle
// table over the one held before.
inline SplitTable SplitTableFor(int nfft, const FftWorkspace& ws) {
    return ws.tables->Split(nfft, FftProductsBitReversed(nfft, ws) ? SplitOrder::kBitReversed
                                                                   : SplitOrder::kNatural);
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

// A product of form kId on the FftArrays p (ProductForms.h): the forward
// transforms of its fresh operands, the exponent term, value 0, the split
// loop and the wrap element, then the backward transform of the target
// unless the form leaves a spectrum.
template <detail::FormId kId>
void FftProduct(int nfft, const detail::ProductArrays& p, const FftWorkspace& ws,
                const SpreadSource& as, const SpreadSource& bs) {
    using detail::Operand;
    using detail::Target;
    constexpr detail::Form f = detail::kForms[kId];
    if constexpr (detail::IsFresh(f.a)) Forward(nfft, Data(p.a), ws, as);
    if constexpr (f.b == Operand::kFresh) Forward(nfft, Data(p.b), ws, bs);
    double* A = p.a;
    double* B = p.b;
    double* out = detail::TargetOf<kId>(p);
    if constexpr (f.target == Target::kZ) {
        // Z keeps its exponent term: both cross products share it.
        double value0[3];
        MulValueZero(A, B, value0);
        out[1] += value0[1];
        out[2] += value0[2];
    } else if constexpr (f.b == Operand::kNone) {
        A[0] += A[0];
        SquareValueZero(A);
    } else {
        B[0] += A[0];
        MulValueZero(A, B, B);
    }
    if (nfft > 2) {
        detail::kSplitProducts[kId](
            nfft, {Data(p.a), p.b ? Data(p.b) : nullptr, p.z ? Data(p.z) : nullptr},
            SplitTableFor(nfft, ws), SplitTeam(nfft, ws), ws.kernel);
    }
    if constexpr (f.target == Target::kZ) {
        out[nfft + 1] += A[nfft + 1] * B[nfft + 1];
    } else if constexpr (f.b == Operand::kNone) {
        A[nfft + 1] *= A[nfft + 1];
    } else {
        B[nfft + 1] *= A[nfft + 1];
    }
    if constexpr (!f.spectral) Backward(nfft, Data(out), ws);
}

// Held operands are only read, unless the product goes into them.
inline double* Held(const double* H) {
    return const_cast<double*>(H);
}

}  // namespace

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
