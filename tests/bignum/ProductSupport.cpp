/*
 * Computes in exact GMP rationals what a transform product should give, to compare with the
 * floating-point result. TakePart turns a digit range into a rational with its leading digit and
 * exponent; ExpectedProducts multiplies two such parts and rounds on the grid those leads fix.
 * SharedTeam separately keeps thread teams for reuse.
 */
#include "tests/bignum/ProductSupport.h"

#include <algorithm>
#include <memory>

namespace wexal::test {

namespace {

mpq_class Pow(long e) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), kRadix, (unsigned long)std::labs(e));
    mpq_class q(p);
    if (e < 0) q = 1 / q;
    return q;
}

}  // namespace

Part TakePart(const BigWord* x, int len, int first, int count) {
    Part p;
    if (first >= len || BigSign(x) == 0) return p;
    const int last = std::min(len, first + count);
    mpz_class m = 0;
    for (int k = first; k < last; ++k)
        m = m * kRadix + x[kFirstDigitWord + k];
    p.leadExponent = BigExponent(x) - first;
    p.lead = x[kFirstDigitWord + first];
    // The last digit taken weighs radix^(leadExponent - (last - 1 - first)): two digits under
    // exponent 5 scale by radix^4.
    p.value = mpq_class(m) * Pow(long(p.leadExponent) - (last - 1 - first));
    p.value.canonicalize();
    if (BigSign(x) < 0) p.value = -p.value;
    return p;
}

std::vector<WordVector> ExpectedProducts(const Part& a, const Part& b, int len, int nfft) {
    const mpq_class product = a.value * b.value;
    Num out(len);
    if (product == 0) {
        SetTruncated(0, len, out.data());
        return {out.words()};
    }
    // At radix 10000, leads 5000 and 3 give 15000, so F = 1.
    const int F = int64_t(a.lead) * b.lead >= kRadix ? 1 : 0;
    const int L = std::min(len, nfft + F + 1);
    const long unitExp = long(a.leadExponent) + b.leadExponent + F - (L - 1);
    // Magnitude in units of the last kept place; the sign returns after rounding, so ties go away
    // from zero.
    mpq_class x = abs(product) * Pow(-unitExp);
    x.canonicalize();
    mpz_class floorX;
    mpz_fdiv_q(floorX.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    const mpq_class fraction = x - mpq_class(floorX);
    std::vector<mpz_class> candidates;
    const mpq_class half(1, 2), tolerance(1, 10000);
    if (fraction >= half) {
        candidates.push_back(floorX + 1);
    } else {
        candidates.push_back(floorX);
    }
    // A fraction of 0.49995 yields floorX first, then floorX + 1.
    if (abs(fraction - half) <= tolerance) {
        candidates.push_back(fraction >= half ? floorX : floorX + 1);
    }
    std::vector<WordVector> results;
    for (const mpz_class& r : candidates) {
        mpq_class v = mpq_class(r) * Pow(unitExp);
        v.canonicalize();
        if (product < 0) v = -v;
        SetTruncated(v, len, out.data());
        results.push_back(out.words());
    }
    return results;
}

ThreadTeam* SharedTeam(int size) {
    // Indexed by size itself, hence 17 slots for sizes up to 16; callers only borrow the pointer.
    static std::unique_ptr<ThreadTeam> teams[17];
    if (!teams[size]) teams[size] = std::make_unique<ThreadTeam>(size);
    return teams[size].get();
}

}  // namespace wexal::test
