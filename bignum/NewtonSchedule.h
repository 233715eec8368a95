// The precision schedule shared by the two Newton drivers.
#pragma once

#include "bignum/bignum.h"

namespace wexal::detail {

// Decides whether the step just made at precision d (working length f, with
// the estimate r of the accuracy it started from) is accepted, and doubles d
// if so. The first step with factor * d >= nfft is judged by the stricter
// test 2r > f - 2 and sets factor to 0; every other step by 3r >= f - 2. A
// rejected step is repeated at the same precision from the improved value;
// rejected counts the rejections in a row. Returns false once they are more
// than kNewtonMostRejections: the steps do not converge.
inline bool NewtonSchedule(int nfft, int f, int r, int& d, int& factor, int& rejected,
                           const NewtonObserver* observer) {
    bool accepted;
    if (factor != 0 && int64_t(factor) * d >= nfft) {
        factor = 0;
        accepted = 2 * r > f - 2;
    } else {
        accepted = 3 * r >= f - 2;
    }
    if (observer && observer->step) observer->step(observer->context, d, f, r, accepted);
    if (accepted) {
        d *= 2;
        rejected = 0;
        return true;
    }
    return ++rejected <= kNewtonMostRejections;
}

// What a driver does when its steps do not converge.
inline int NoConvergence(ProductContext& ctx) {
    ctx.Fault(ArithmeticFault::kConvergence);
    return kNewtonNoConvergence;
}

}  // namespace wexal::detail
