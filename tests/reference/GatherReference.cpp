// The gather by its definition: the coefficients of the product, each
// rounded to its integer, make one exact integer (GMP), whose leading places
// are the result, rounded half up by the places below the last. Nothing of
// the product code's carry blocks, tail weights or floor divisions.
#include "tests/reference/GatherReference.h"

#include <gmpxx.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wexal::test {

namespace {

mpz_class Power(int radix, long exponent) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), unsigned(radix), (unsigned long)exponent);
    return p;
}

// The powers of one radix that the halvings below ask for, each made once.
class Powers {
  public:
    explicit Powers(int radix) : radix_(radix) {}
    const mpz_class& operator()(long exponent) {
        auto [it, fresh] = made_.try_emplace(exponent);
        if (fresh) it->second = Power(radix_, exponent);
        return it->second;
    }

  private:
    int radix_;
    std::map<long, mpz_class> made_;
};

// The sum of r[k] radix^(hi - 1 - k) over k in [lo, hi), by halves down to
// short runs, which Horner's rule sums.
mpz_class Combine(const std::vector<int64_t>& r, Powers& power, size_t lo, size_t hi) {
    if (hi - lo <= 64) {
        mpz_class v = 0, term;
        for (size_t k = lo; k < hi; ++k) {
            v *= power(1);
            mpz_set_si(term.get_mpz_t(), long(r[k]));
            v += term;
        }
        return v;
    }
    const size_t mid = lo + (hi - lo) / 2;
    return Combine(r, power, lo, mid) * power(long(hi - mid)) + Combine(r, power, mid, hi);
}

// The count radix digits of 0 <= n < radix^count into digit[0 .. count),
// most significant first, by halves.
void Split(const mpz_class& n, Powers& power, int count, BigWord* digit) {
    if (count <= 32) {
        mpz_class rest = n;
        for (int k = count - 1; k >= 0; --k)
            digit[k] = BigWord(mpz_fdiv_q_ui(rest.get_mpz_t(), rest.get_mpz_t(),
                                             (unsigned long)power(1).get_ui()));
        return;
    }
    const int low = count / 2;
    mpz_class high, rest;
    mpz_fdiv_qr(high.get_mpz_t(), rest.get_mpz_t(), n.get_mpz_t(), power(low).get_mpz_t());
    Split(high, power, count - low, digit);
    Split(rest, power, low, digit + count - low);
}

// The radix digits of n as Split gives them, through GMP's own conversion to
// text where the radix is a power of 10 or of 2.
void Digits(const mpz_class& n, int radix, Powers& power, int count, BigWord* digit) {
    int base = 0, width = 0;
    for (int b : {10, 2}) {
        long p = 1;
        int w = 0;
        while (p < radix) {
            p *= b;
            ++w;
        }
        if (p == radix) {
            base = b;
            width = w;
            break;
        }
    }
    if (base == 0) {
        Split(n, power, count, digit);
        return;
    }
    std::string text = n.get_str(base);
    text.insert(0, size_t(count) * size_t(width) - text.size(), '0');
    for (int k = 0; k < count; ++k)
        digit[k] = BigWord(
            std::stol(text.substr(size_t(k) * size_t(width), size_t(width)), nullptr, base));
}

// The product rounded up to place L - 1 by a carry: the digits of L places,
// or of L + 1 when it reaches one place more.
struct Rounded {
    std::vector<BigWord> digits;
    bool longer = false;
};

Rounded RoundedOf(const mpz_class& Q, int carry, int L, int radix, Powers& power) {
    const mpz_class value = Q + carry;
    Rounded r;
    r.longer = value >= power(L);
    r.digits.resize(size_t(L) + (r.longer ? 1 : 0));
    Digits(value, radix, power, int(r.digits.size()), r.digits.data());
    return r;
}

// The words of the rounded product at len digits: its first len places
// (one exponent higher when it took one more), zeros after them.
std::vector<BigWord> Words(const Rounded& rounded, int len, int64_t exponent, int sign) {
    if (rounded.longer) ++exponent;
    std::vector<BigWord> words(size_t(BigWords(len)), 0);
    std::copy_n(rounded.digits.begin(), std::min(rounded.digits.size(), size_t(len)),
                words.begin() + kFirstDigitWord);
    // A product whose leading place comes out empty is zero (its wrap
    // element said that an operand was).
    if (words[kFirstDigitWord] == 0) {
        sign = 0;
        exponent = 0;
    }
    SetBigSign(words.data(), sign);
    SetBigExponent(words.data(), int32_t(exponent));
    return words;
}

}  // namespace

struct ReferenceProduct::Exact {
    explicit Exact(int radixIn) : power(radixIn) {}
    Powers power;
    mpz_class N;
    // The rounded products made so far, by the places below the last one
    // given and the carry: lengths past the product's places share one.
    std::map<std::pair<long, int>, Rounded> rounded;
};

ReferenceProduct::ReferenceProduct(int radix, int nfft, const double* D)
    : radix_(radix), nfft_(nfft), exponentTerm_(D[0]), wrap_(D[nfft + 1]) {
    assert(nfft >= 2);
    const double scale = 2.0 / nfft;

    // Coefficient 0 is the leading product, which the wrap element holds
    // exactly; the backward transform added coefficient nfft onto it.
    const double lead = std::fabs(D[nfft + 1]);
    c_.assign(size_t(nfft) + 1, 0.0);
    c_[0] = lead;
    for (int k = 1; k < nfft; ++k)
        c_[size_t(k)] = scale * D[k + 1];
    c_[size_t(nfft)] = scale * (D[1] - nfft * 0.5 * lead);
    r_.resize(c_.size());
    for (size_t k = 0; k < c_.size(); ++k)
        r_[k] = int64_t(std::nearbyint(c_[k]));
    // Coefficient k weighs radix^(nfft - k).
    exact_ = std::make_shared<Exact>(radix);
    exact_->N = Combine(r_, exact_->power, 0, r_.size());
    assert(exact_->N >= 0);
}

ReferenceGather ReferenceProduct::Gather(int len) const {
    assert(len >= 1);
    const int radix = radix_;
    const int nfft = nfft_;
    const std::vector<double>& c = c_;
    const std::vector<int64_t>& r = r_;
    const mpz_class& N = exact_->N;
    Powers& power = exact_->power;
    const double lead = c[0];
    // The leading product takes two places when it reaches the radix (F =
    // 1), and place q of the result (0 first) weighs radix^(nfft + F - q);
    // the gather gives places 0 .. L - 1.
    const int F = lead + 0.5 >= radix ? 1 : 0;
    const int L = std::min(len, nfft + F + 1);
    const long below = long(nfft) + F + 1 - L;
    mpz_class Q, rest;
    mpz_fdiv_qr(Q.get_mpz_t(), rest.get_mpz_t(), N.get_mpz_t(), power(below).get_mpz_t());

    // The places below the last one given, rounded to an integer of the
    // first of them (half up), then to one of the last place given (half
    // up): the rounding of the gather, whose weighted sum of the places
    // below is offset by half a unit of the first.
    int carry = 0;
    int otherCarry = 0;
    bool ambiguous = false;
    // The coefficients below the last place that a double's 52 bits reach:
    // weights radix^-i (relative to the first) down to 2^-52.
    int reach = 0;
    for (long double w = 1; w >= 0x1p-52L; w /= radix)
        ++reach;
    if (below > 0) {
        // S = rest / radix^(below - 1) in units of the first place below;
        // m = floor(S + 1/2) = floor((2 rest + unit) / (2 unit)).
        const mpz_class unit = power(below - 1);
        const mpz_class twice = 2 * rest + unit;
        mpz_class m, left;
        mpz_fdiv_qr(m.get_mpz_t(), left.get_mpz_t(), twice.get_mpz_t(),
                    mpz_class(2 * unit).get_mpz_t());
        auto carryOf = [&](const mpz_class& units) {
            return mpz_class(2 * units + radix) >= 2 * radix ? 1 : 0;
        };
        carry = carryOf(m);
        // How far the gather's sum in doubles may lie from S: the
        // coefficients' distances from their integers, the coefficients past
        // its reach, and its own rounding.
        long double window = 0, size = 0;
        long double weight = 1;
        for (int i = 0; L - F + i <= nfft; ++i, weight /= radix) {
            const size_t k = size_t(L - F + i);
            if (i < reach) {
                window += std::fabs((long double)c[k] - (long double)r[k]) * weight;
                size += std::fabs((long double)c[k]) * weight;
            } else {
                window += std::fabs((long double)r[k]) * weight;
            }
            if (weight < 0x1p-80L) break;
        }
        window += 0x1p-48L * (1 + size);
        // S + 1/2 lies left/(2 unit) past the integer m: within the window
        // of m or of m + 1, the gather may take the other.
        const long double past = (long double)mpq_class(left, 2 * unit).get_d();
        if (past < window || 1 - past < window) {
            ambiguous = true;
            otherCarry = carryOf(past < window ? mpz_class(m - 1) : mpz_class(m + 1));
        }
    }

    // The exponent term counts the exponent of place F.
    const int64_t exponent = int64_t(std::floor(exponentTerm_ + 0.5)) + F;
    const int sign = wrap_ > 0 ? 1 : -1;
    ReferenceGather result;
    auto rounded = [&](int by) -> const Rounded& {
        auto [it, fresh] = exact_->rounded.try_emplace({below, by});
        if (fresh) it->second = RoundedOf(Q, by, L, radix, power);
        return it->second;
    };
    result.words = Words(rounded(carry), len, exponent, sign);
    if (ambiguous && otherCarry != carry)
        result.otherWords = Words(rounded(otherCarry), len, exponent, sign);

    // Places 1 .. L - 1 hold coefficients 1 - F .. L - 1 - F; the places
    // below, the next `reach` of them.
    for (int k = std::max(0, 1 - F); k <= std::min(nfft, L - F - 1 + reach); ++k)
        result.distance = std::max(result.distance, std::fabs(c[size_t(k)] - std::nearbyint(c[size_t(k)])));
    return result;
}

ReferenceGather ReferenceFromFftArray(int len, int radix, int nfft, const double* D) {
    return ReferenceProduct(radix, nfft, D).Gather(len);
}

}  // namespace wexal::test
