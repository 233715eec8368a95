// The seven forms of a transform product, stated once, and the work on one
// couple of the split step written once over the operations of a kernel
// level. The product driver (ProductStages.cpp), the scalar split loops
// (ProductSplit.cpp) and the vector split loops (ProductSplitVector.h) are written
// over these; private to bignum/.
//
// An operand comes fresh (its forward transform and forward split are done
// by the product and, where it is kept, it is left behind as a held
// transform) or held (transformed and split by an earlier product, read
// only). kForms below is the table of the rules for every form.
#pragma once

#include <cstdint>

namespace wexal::detail {

// What a product does with an operand.
enum class Operand : uint8_t {
    kNone,       // no operand: the product squares a
    kFresh,      // transformed and split here, then used up
    kFreshKept,  // transformed and split here, and left as a held transform
    kHeld,       // a held transform: read, never written (unless it is the target)
};
// The FftArray the product goes into: a's, b's, or a third one z that
// holds a spectral product to which a * b is added.
enum class Target : uint8_t { kA, kB, kZ };

struct Form {
    Operand a;
    Operand b;
    Target target;
    // The product is left as a spectrum: no inverse split, no backward
    // transform (the first of two products accumulated into one).
    bool spectral;
};

// The forms by name, as indices of kForms and of the vector loop tables.
enum FormId : int {
    kMulPair,        // b = a * b; a left held
    kMulHeld,        // b = a * b; a held
    kMulIntoHeld,    // b = a * b, b held before; a left held
    kMulSpectral,    // b = a * b as a spectrum; a left held
    kMulAccumulate,  // z = z + a * b, z a spectrum; a held
    kSquare,         // a = a * a
    kSquareHeld,     // a = a * a, a held
    kFormCount
};

inline constexpr Form kForms[kFormCount] = {
    //  a                    b                 target       spectral
    {Operand::kFreshKept, Operand::kFresh, Target::kB, false},  // MulPair
    {Operand::kHeld, Operand::kFresh, Target::kB, false},       // MulHeld
    {Operand::kFreshKept, Operand::kHeld, Target::kB, false},   // MulIntoHeld
    {Operand::kFreshKept, Operand::kFresh, Target::kB, true},   // MulSpectral
    {Operand::kHeld, Operand::kFresh, Target::kZ, false},       // MulAccumulate
    {Operand::kFresh, Operand::kNone, Target::kA, false},       // Square
    {Operand::kHeld, Operand::kNone, Target::kA, false},        // SquareHeld
};

constexpr bool IsFresh(Operand o) {
    return o == Operand::kFresh || o == Operand::kFreshKept;
}

// The arrays of a product (FftArrays, or their transform data): z only for
// kMulAccumulate, b not for the squares.
struct ProductArrays {
    double* a = nullptr;
    double* b = nullptr;
    double* z = nullptr;
};

template <FormId kId>
inline double* TargetOf(const ProductArrays& p) {
    constexpr Target t = kForms[kId].target;
    return t == Target::kA ? p.a : t == Target::kB ? p.b : p.z;
}

// The work on the couple at of the split step, for one kernel level's
// operations Ops (complex values V, or vectors of them; at the couple's
// positions, with Load/LoadMirror/Store/StoreMirror; Conj, Mul, MulConj,
// Square), with twiddle w = wr + i wi: the forward split of the fresh
// operands, the product, and the inverse split into the target, stored
// conjugated when kConj (spectra in bit-reversed order, ready for the
// backward transform). A spectral product is stored as it is.
template <class Ops>
struct Couple {
    using V = typename Ops::V;
    using At = typename Ops::At;

    // The forward split of fresh data X at the couple: pj, pk.
    static void ForwardSplit(const double* X, const At& at, V w, V& pj, V& pk) {
        const V xj = at.Load(X);
        const V xk = at.LoadMirror(X);
        const V y = Ops::Mul(xj - Ops::Conj(xk), w);
        pj = xj - y;
        pk = xk + Ops::Conj(y);
    }

    // Stores the inverse split of the products pj, pk.
    template <bool kConj>
    static void InverseSplit(double* P, const At& at, V w, V pj, V pk) {
        const V y = Ops::MulConj(pj - Ops::Conj(pk), w);
        const V j = pj - y;
        const V k = pk + Ops::Conj(y);
        at.Store(P, kConj ? Ops::Conj(j) : j);
        at.StoreMirror(P, kConj ? Ops::Conj(k) : k);
    }

    // One operand's split values: loaded when held, split (and stored back
    // when kept) when fresh.
    template <Operand kOp>
    static void Split(double* X, const At& at, V w, V& pj, V& pk) {
        if constexpr (kOp == Operand::kHeld) {
            pj = at.Load(X);
            pk = at.LoadMirror(X);
        } else {
            ForwardSplit(X, at, w, pj, pk);
            if constexpr (kOp == Operand::kFreshKept) {
                at.Store(X, pj);
                at.StoreMirror(X, pk);
            }
        }
    }

    template <FormId kId, bool kConj>
    static void Product(const ProductArrays& p, const At& at, V w) {
        constexpr Form f = kForms[kId];
        V aj, ak, pj, pk;
        Split<f.a>(p.a, at, w, aj, ak);
        if constexpr (f.b == Operand::kNone) {
            pj = Ops::Square(aj);
            pk = Ops::Square(ak);
        } else {
            V bj, bk;
            Split<f.b>(p.b, at, w, bj, bk);
            pj = Ops::Mul(aj, bj);
            pk = Ops::Mul(ak, bk);
        }
        if constexpr (f.target == Target::kZ) {
            pj = at.Load(p.z) + pj;
            pk = at.LoadMirror(p.z) + pk;
        }
        double* out = TargetOf<kId>(p);
        if constexpr (f.spectral) {
            at.Store(out, pj);
            at.StoreMirror(out, pk);
        } else {
            InverseSplit<kConj>(out, at, w, pj, pk);
        }
    }
};

}  // namespace wexal::detail
