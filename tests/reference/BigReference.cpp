/*
 * Moves numbers between the word form of a BigReal (sign, exponent, one radix digit per word) and
 * exact GMP values, so that a result can be compared word for word with one worked out without
 * rounding. Reading gathers the digits into one integer and scales it by the exponent; writing
 * scales a rational until its floor has exactly len digits and cuts that integer into words. Both
 * directions go through decimal text for radix 10000 and by plain arithmetic for any other radix.
 * The rest builds inputs, guarded or random, and checks their form.
 */
#include "tests/reference/BigReference.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace wexal::test {

Num::Num(int len, BigWord fill) : len_(len), buf_(size_t(BigWords(len) + 2 * kGuard), fill) {
    // The fill has covered the guards too, so they are set afterwards, one from each end per step.
    for (int i = 0; i < kGuard; ++i) {
        buf_[size_t(i)] = kGuardValue;
        buf_[buf_.size() - 1 - size_t(i)] = kGuardValue;
    }
}

WordVector Num::words() const {
    return {data(), data() + BigWords(len_)};
}

std::vector<int32_t> WideWords(const BigWord* x, int len) {
    std::vector<int32_t> w{BigSign(x), BigExponent(x)};
    w.insert(w.end(), x + kFirstDigitWord, x + BigWords(len));
    return w;
}

// The digits are taken as given, with no normalising, so words that IsNormal rejects can be built
// too.
WordVector Words(int sign, int32_t exponent, std::vector<int> digits) {
    WordVector w(size_t(BigWords(int64_t(digits.size()))));
    SetBigSign(w.data(), sign);
    SetBigExponent(w.data(), exponent);
    for (size_t k = 0; k < digits.size(); ++k)
        w[kFirstDigitWord + k] = BigWord(digits[k]);
    return w;
}

Num FromWords(const WordVector& words) {
    Num num(int(words.size()) - kFirstDigitWord);
    std::copy(words.begin(), words.end(), num.data());
    return num;
}

bool Num::GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
        if (buf_[size_t(i)] != kGuardValue) return false;
        if (buf_[buf_.size() - 1 - size_t(i)] != kGuardValue) return false;
    }
    return true;
}

namespace {

mpz_class Power(int radix, long exponent) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), unsigned(radix), (unsigned long)exponent);
    return p;
}

// |v| * radix^shift, as a rational.
mpq_class Scaled(const mpq_class& v, long shift, int radix) {
    // The sign is dropped here, so that a floor of the result truncates toward zero; the callers
    // put it back.
    mpq_class s = abs(v);
    if (shift >= 0) {
        s *= mpq_class(Power(radix, shift));
    } else {
        s /= mpq_class(Power(radix, -shift));
    }
    s.canonicalize();
    return s;
}

mpz_class FloorOf(const mpq_class& v) {
    mpz_class q;
    mpz_fdiv_q(q.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
    return q;
}

}  // namespace

mpz_class DigitsOf(const BigWord* x, int len, int radix) {
    if (radix != 10000) {
        mpz_class m = 0;
        for (int k = 0; k < len; ++k)
            m = m * radix + x[kFirstDigitWord + k];
        return m;
    }
    // Through decimal text, which GMP converts in subquadratic time.
    std::string text(size_t(4 * len), '0');
    // Each digit takes four characters, leading zeros included, to keep the places aligned: digits
    // 3 and 42 give "00030042", which is 3 * 10000 + 42.
    for (int k = 0; k < len; ++k) {
        int d = x[kFirstDigitWord + k];
        for (int i = 3; i >= 0; --i, d /= 10)
            text[size_t(4 * k + i)] = char('0' + d % 10);
    }
    return mpz_class(text, 10);
}

mpq_class ValueOf(const BigWord* x, int len, int radix) {
    mpq_class v(DigitsOf(x, len, radix));
    // The last digit weighs radix^(exponent - (len - 1)). Digits 1 2 3 with exponent 1 make the
    // integer 100020003 and shift -1, so the value is 10002.0003.
    const long shift = long(BigExponent(x)) - (len - 1);
    v = Scaled(v, shift, radix);
    if (BigSign(x) < 0) v = -v;
    return v;
}

void SetFromDigits(int sign, int32_t exponent, const mpz_class& digits, int len, BigWord* x,
                   int radix) {
    if (radix == 10000) {
        const std::string text = digits.get_str(10);
        // The integer must be nonnegative and below radix^len, as the count of padding zeros is
        // unsigned.
        const std::string padded = std::string(size_t(4 * len) - text.size(), '0') + text;
        for (int k = 0; k < len; ++k)
            x[kFirstDigitWord + k] = BigWord(std::stoi(padded.substr(size_t(4 * k), 4)));
    } else {
        mpz_class m = digits;
        for (int k = len - 1; k >= 0; --k) {
            mpz_class r;
            mpz_fdiv_qr_ui(m.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t(), unsigned(radix));
            x[kFirstDigitWord + k] = BigWord(r.get_si());
        }
    }
    // Zero has one form only, so the sign and exponent passed in are ignored.
    if (digits == 0) {
        SetBigSign(x, 0);
        SetBigExponent(x, 0);
    } else {
        SetBigSign(x, sign);
        SetBigExponent(x, exponent);
    }
}

void SetTruncated(const mpq_class& v, int len, BigWord* x, int radix) {
    // Zero must leave here: no scaling brings it up to len digits, and the loop below would lower
    // e without end.
    if (v == 0) {
        SetFromDigits(0, 0, 0, len, x, radix);
        return;
    }
    // Estimate the exponent e of the leading digit from the bit sizes, then
    // correct it until the truncated digits have exactly len places.
    const double bitsPerDigit = std::log2(double(radix));
    // For v = 1/2 the sizes are 1 and 2 bits, and -1 / 13.29 is cut to e = 0. With len = 1 the
    // floor is then 0, below low = 1, so e drops to -1 and the digit is 5000.
    long e = long((double(mpz_sizeinbase(v.get_num_mpz_t(), 2)) -
                   double(mpz_sizeinbase(v.get_den_mpz_t(), 2))) /
                  bitsPerDigit);
    const mpz_class low = Power(radix, len - 1);
    const mpz_class high = Power(radix, len);
    // A step of e changes the scaled value by one factor of radix, the width of the range from low
    // to high, so exactly one e fits and the search cannot swing back and forth.
    for (;;) {
        mpz_class d = FloorOf(Scaled(v, len - 1 - e, radix));
        if (d >= high) {
            ++e;
        } else if (d < low) {
            --e;
        } else {
            SetFromDigits(v > 0 ? 1 : -1, int32_t(e), d, len, x, radix);
            return;
        }
    }
}

bool IsNormal(const BigWord* x, int len, int radix) {
    const BigWord* d = x + kFirstDigitWord;
    for (int k = 0; k < len; ++k) {
        if (d[k] < 0 || d[k] >= radix) return false;
    }
    // The word between the sign and the exponent is always zero.
    if (x[kSignWord + 1] != 0) return false;
    if (BigSign(x) == 0) {
        if (BigExponent(x) != 0) return false;
        for (int k = 0; k < len; ++k) {
            if (d[k] != 0) return false;
        }
        return true;
    }
    // A nonzero leading digit gives each value a single form, which comparing words relies on.
    return (BigSign(x) == 1 || BigSign(x) == -1) && d[0] != 0;
}

std::string Describe(const BigWord* x, int len) {
    std::ostringstream out;
    out << "sign " << BigSign(x) << " exp " << BigExponent(x) << " digits";
    const BigWord* d = x + kFirstDigitWord;
    const int shown = len < 8 ? len : 8;
    for (int k = 0; k < shown; ++k)
        out << ' ' << d[k];
    if (shown < len) out << " ... " << d[len - 1] << " (len " << len << ")";
    return out.str();
}

void RandomNumber(std::mt19937_64& rng, int len, Shape shape, int emax, BigWord* x) {
    auto uniform = [&](int lo, int hi) {
        return BigWord(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    BigWord* d = x + kFirstDigitWord;
    switch (shape) {
        case Shape::kRandom:
            for (int k = 0; k < len; ++k)
                d[k] = uniform(0, kRadix - 1);
            break;
        case Shape::kNines:
            // About one digit in 16 is drawn from the full range, to break up the nines.
            for (int k = 0; k < len; ++k)
                d[k] = uniform(0, 15) == 0 ? uniform(0, kRadix - 1) : 9999;
            break;
        case Shape::kZeros:
            for (int k = 0; k < len; ++k)
                d[k] = uniform(0, 15) == 0 ? uniform(0, kRadix - 1) : 0;
            break;
        case Shape::kSparse:
            for (int k = 0; k < len; ++k)
                d[k] = uniform(0, 40) == 0 ? uniform(1, kRadix - 1) : 0;
            break;
        case Shape::kMixedRuns:
            for (int k = 0; k < len;) {
                const int run = uniform(1, 40);
                const int kind = uniform(0, 3);
                // The inner loop advances k, and the last run is cut off at len.
                for (int r = 0; r < run && k < len; ++r, ++k) {
                    d[k] = kind == 0   ? 0
                           : kind == 1 ? 9999
                           : kind == 2 ? kRadix / 2 - 1
                                       : uniform(0, kRadix - 1);
                }
            }
            break;
    }
    // The patterns may start with a zero, which a normalised number must not.
    if (d[0] == 0) d[0] = uniform(1, kRadix - 1);
    SetBigSign(x, uniform(0, 1) ? 1 : -1);
    // emax must not be negative, or the range would be empty.
    SetBigExponent(x, std::uniform_int_distribution<int32_t>(-emax, emax)(rng));
}

}  // namespace wexal::test
