// Exact reference arithmetic for BigReal numbers, on GMP rationals: the
// oracle the tests compare the digit loops with.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bignum/bignum.h"

namespace wexal::test {

constexpr int kRadix = 10000;

// The words of a number (BigWords(len) of them).
using WordVector = std::vector<BigWord>;

// A BigReal of len digits with 16-bit guard words right before and after
// its BigWords(len) words, so that a write past either end is caught.
class Num {
  public:
    explicit Num(int len, BigWord fill = 0);
    int len() const { return len_; }
    BigWord* data() { return buf_.data() + kGuard; }
    const BigWord* data() const { return buf_.data() + kGuard; }
    int sign() const { return BigSign(data()); }
    int32_t exponent() const { return BigExponent(data()); }
    int digit(int k) const { return data()[kFirstDigitWord + k]; }
    WordVector words() const;  // the BigWords(len) words
    bool GuardsIntact() const;

    static constexpr int kGuard = 8;
    static constexpr BigWord kGuardValue = 0x5a5a;

  private:
    int len_;
    std::vector<BigWord> buf_;
};

// The number's sign, exponent and len digits as 32-bit words, in the order
// of its words: the values the pinned digests of numbers were taken over.
std::vector<int32_t> WideWords(const BigWord* x, int len);

// The exact value sign * sum d(k) * radix^(e - k) of the first len digits.
mpq_class ValueOf(const BigWord* x, int len, int radix = kRadix);
// The len digits as one integer (the magnitude in units of the last place).
mpz_class DigitsOf(const BigWord* x, int len, int radix = kRadix);
// Writes the normalised truncation of v toward zero to len digits into the
// BigWords(len) words of x (zero in normal form when v = 0).
void SetTruncated(const mpq_class& v, int len, BigWord* x, int radix = kRadix);
// Sets x from sign, exponent and the integer of its len digits (which must
// have exactly len digits, or be 0).
void SetFromDigits(int sign, int32_t exponent, const mpz_class& digits, int len, BigWord* x,
                   int radix = kRadix);
// True when the words are a normalised number or zero in normal form.
bool IsNormal(const BigWord* x, int len, int radix = kRadix);
// Short text of a number for failure messages: sign, exponent and a few digits.
std::string Describe(const BigWord* x, int len);

// The BigWords(len) words of a number given as sign, exponent and digits.
WordVector Words(int sign, int32_t exponent, std::vector<int> digits);
// A Num holding the given words (len = words - kFirstDigitWord).
Num FromWords(const WordVector& words);

// Digit patterns of random numbers. kMixedRuns: runs of zeros, of nines, of
// radix/2 - 1 (which pass on the balancing carry of a spread) and of random digits.
enum class Shape { kRandom, kNines, kZeros, kSparse, kMixedRuns };

// A random normalised nonzero number of len digits with the given shape,
// sign +1 or -1 and an exponent in [-emax, emax].
void RandomNumber(std::mt19937_64& rng, int len, Shape shape, int emax, BigWord* x);

}  // namespace wexal::test
