// BigReal: signed floating-point multi-precision numbers in a radix of
// 10000 (or any even radix), stored as len + 2 int32 words: word 0 the sign
// (+1, -1, 0), word 1 the exponent in radix digits, words 2 .. len+1 the
// digits, most significant first. Value = sign * sum d(k) * radix^(e - k).
//
// Every operation takes the length it works at and touches only words
// 0 .. len+1 of each number, so one array serves at several lengths.
// Nothing here allocates, keeps state, prints or reports errors other than
// through return values.
#pragma once

#include <cstdint>

namespace wexal {

// Word positions of a BigReal.
constexpr int kSignWord = 0;
constexpr int kExponentWord = 1;
constexpr int kFirstDigitWord = 2;

// x = 0 in normal form (sign 0, exponent 0, digits 0).
void BigZero(int len, int radix, int32_t* x);
// x = 1 (sign 1, exponent 0, d(0) = 1, other digits 0).
void BigOne(int len, int radix, int32_t* x);
// Rounds x in place to its first keep digits, deciding on d(keep) alone.
void BigRound(int len, int radix, int keep, int32_t* x);
// Compares the exponent and digits of two nonzero normalised numbers: +1, -1 or 0.
int BigCompareAbs(int len, const int32_t* a, const int32_t* b);
// out = a + b, truncated to len digits; out may be a, b or both.
void BigAdd(int len, int radix, const int32_t* a, const int32_t* b, int32_t* out);
// out = a - b, truncated to len digits; out may be a, b or both.
void BigSub(int len, int radix, const int32_t* a, const int32_t* b, int32_t* out);
// Digits z = x + (y shifted right by shift places); returns the carry out (0 or 1),
// already shifted in. z may be x or y.
int BigMagnitudeAdd(int len, int radix, int shift, const int32_t* x, const int32_t* y, int32_t* z);
// Digits z = x - (y shifted right by shift places), normalised to the front;
// returns the number of leading zero digits removed (len when all cancel).
// Requires |x| >= |y shifted|. z may be x or y.
int BigMagnitudeSub(int len, int radix, int shift, const int32_t* x, const int32_t* y, int32_t* z);

// out = x * k, truncated; out may be x.
void BigMulInt(int len, int radix, const int32_t* x, int32_t k, int32_t* out);
// out = x / k, truncated; returns -1 (out untouched) when k = 0, else 0. out may be x.
int BigDivInt(int len, int radix, const int32_t* x, int32_t k, int32_t* out);
// out = x / 2; exact when d(0) = 1, otherwise the last half unit is dropped. out may be x.
void BigHalve(int len, int radix, const int32_t* x, int32_t* out);
// Magnitude of out = magnitude of x times k (k >= 0); x and out point at the exponent word.
void BigMulIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out);
// Magnitude of out = magnitude of x divided by k (k >= 1); x and out point at the exponent word.
void BigDivIntMagnitude(int len, double radix, const int32_t* x, double k, int32_t* out);

// Writes the scientific text of x's first count digits ("3.1415...e0"), w decimal
// digits per radix digit, NUL-terminated; text needs w * count + 16 bytes.
void BigToText(int count, int w, const int32_t* x, char* text);
// Sets x (length len) from a decimal text, truncating digits that do not fit.
void BigFromText(int len, int w, const char* text, int32_t* x);

}  // namespace wexal
