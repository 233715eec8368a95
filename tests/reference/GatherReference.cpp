// The gather as first written: one serial chain that splits every coefficient
// plus its carry into three places in double arithmetic. The product code
// rounds first and carries in integers; this is the oracle it is checked
// against, digit for digit.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "bignum/bignum.h"
#include "tests/reference/GatherReference.h"

namespace wexal::test {

namespace {

// The distance of c from the nearest integer (c of magnitude below 2^51).
double Distance(double c) {
    return std::fabs(c - std::nearbyint(c));
}

}  // namespace

double ReferenceFromFftArray(int len, int radix, int nfft, double* D, int32_t* out) {
    assert(nfft >= 2 && len >= 1);
    const double R = radix;
    const double scale = 2.0 / nfft;
    const double rinv = 1.0 / R;
    const double rinv2 = rinv * rinv;
    int32_t* digit = out + kFirstDigitWord;

    // The wrap element is the exact product of the leading digits (or a sum
    // of two such): it tells coefficient 0 from the coefficient nfft that the
    // cyclic convolution added onto it, and whether the leading product takes
    // two places (F = 1).
    const double T = D[nfft + 1];
    const double mag = std::fabs(T);
    int F = R <= mag + 0.5 ? 1 : 0;
    const double h = nfft * 0.5 * mag;
    D[nfft + 1] = D[1] - h;
    D[1] = h;

    const int L = std::min(len, nfft + F + 1);
    for (int k = L; k < len; ++k)
        digit[k] = 0;

    // The coefficients below the last digit produced, weighted down to the
    // precision of a double, give the carry into it, rounded to nearest.
    double worst = 0.0;
    double S = 0.0;
    double weight = 1.0;
    for (int j = L + 1 - F; j <= nfft + 1; ++j) {
        S += weight * D[j];
        worst = std::max(worst, Distance(scale * D[j]));
        weight *= rinv;
        if (weight < 2.220446049250313e-16) break;
    }
    double t = (scale * S + 0.5) * rinv2;
    double v = std::trunc(t) - 1;
    double w = std::trunc(R * (t - v) + 0.5);

    // Each coefficient plus its incoming carry is split into three places:
    // the digit, a carry one place up (u) and one two places up (v'). The -1
    // keeps x - v' in (0, 2), so every part is non-negative even for the
    // negative coefficients that balanced digits produce.
    for (int k = L - 1; k >= 1; --k) {
        worst = std::max(worst, Distance(scale * D[k + 1 - F]));
        const double xk = (scale * D[k + 1 - F] + w + 0.5) * rinv2;
        const double vNext = std::trunc(xk) - 1;
        const double y = R * (xk - vNext);
        const double u = std::trunc(y);
        digit[k] = int32_t(R * (y - u));
        w = v + u;
        v = vNext;
    }
    double A = R * v + w + 0.5;
    if (F == 0) A += scale * D[1];
    const double B = std::trunc(A * rinv);
    digit[0] = int32_t(A - R * B);
    if (B >= 1) {
        for (int k = len - 2; k >= 0; --k)
            digit[k + 1] = digit[k];
        digit[0] = int32_t(B);
        ++F;
    }

    // Floor of the exponent term plus the extra leading places, for either sign.
    const double e = F + D[0] + 0.5;
    const double E = std::trunc(e) - 1;
    int32_t exponent = int32_t(std::trunc(e - E) + E);
    int32_t sign = T > 0.5 ? 1 : -1;
    if (digit[0] == 0) {
        sign = 0;
        exponent = 0;
    }
    out[kSignWord] = sign;
    out[kExponentWord] = exponent;
    return worst;
}

}  // namespace wexal::test
