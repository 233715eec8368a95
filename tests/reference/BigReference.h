// Exact reference arithmetic for BigReal numbers, on GMP rationals: the
// oracle the tests compare the digit loops with.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace wexal::test {

constexpr int kRadix = 10000;

// A BigReal of len digits with guard words before and after its len + 2
// words, so that a write past either end is caught.
class Num {
  public:
    explicit Num(int len, int32_t fill = 0);
    int len() const { return len_; }
    int32_t* data() { return buf_.data() + kGuard; }
    const int32_t* data() const { return buf_.data() + kGuard; }
    int32_t sign() const { return data()[0]; }
    int32_t exponent() const { return data()[1]; }
    int32_t digit(int k) const { return data()[2 + k]; }
    std::vector<int32_t> words() const;  // the len + 2 words
    bool GuardsIntact() const;

    static constexpr int kGuard = 4;
    static constexpr int32_t kGuardValue = 0x5a5a5a5a;

  private:
    int len_;
    std::vector<int32_t> buf_;
};

// The exact value sign * sum d(k) * radix^(e - k) of the first len digits.
mpq_class ValueOf(const int32_t* x, int len, int radix = kRadix);
// The len digits as one integer (the magnitude in units of the last place).
mpz_class DigitsOf(const int32_t* x, int len, int radix = kRadix);
// Writes the normalised truncation of v toward zero to len digits into the
// len + 2 words of x (zero in normal form when v = 0).
void SetTruncated(const mpq_class& v, int len, int32_t* x, int radix = kRadix);
// Sets x from sign, exponent and the integer of its len digits (which must
// have exactly len digits, or be 0).
void SetFromDigits(int sign, int32_t exponent, const mpz_class& digits, int len, int32_t* x,
                   int radix = kRadix);
// True when the words are a normalised number or zero in normal form.
bool IsNormal(const int32_t* x, int len, int radix = kRadix);
// Short text of a number for failure messages: sign, exponent and a few digits.
std::string Describe(const int32_t* x, int len);

// The len + 2 words of a number given as sign, exponent and digits.
std::vector<int32_t> Words(int sign, int32_t exponent, std::vector<int32_t> digits);
// A Num holding the given words (len = words - 2).
Num FromWords(const std::vector<int32_t>& words);

// Digit patterns of random numbers. kMixedRuns: runs of zeros, of nines, of
// radix/2 - 1 (which pass on the balancing carry of a spread) and of random digits.
enum class Shape { kRandom, kNines, kZeros, kSparse, kMixedRuns };

// A random normalised nonzero number of len digits with the given shape,
// sign +1 or -1 and an exponent in [-emax, emax].
void RandomNumber(std::mt19937_64& rng, int len, Shape shape, int emax, int32_t* x);

}  // namespace wexal::test
