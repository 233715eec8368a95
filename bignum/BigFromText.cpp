// BigFromText: a number from decimal text such as "0.5", "-12.5", "1e8" or "25D-1".
#include <cassert>
#include <charconv>
#include <climits>
#include <cstring>

#include "bignum/bignum.h"

namespace wexal {

namespace {

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal integer as "%d" does (leading white space, an optional
// sign, at least one digit). Values beyond the int range are clamped rather
// than overflowing. Returns false when no digit is found.
bool ReadInt(const char* s, int* value) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    if (!IsDigit(*s)) return false;
    const char* end = s;
    while (IsDigit(*end))
        ++end;
    long long v = 0;
    // Only digits: the one error is a value beyond long long, clamped below.
    if (std::from_chars(s, end, v).ec == std::errc::result_out_of_range) v = LLONG_MAX;
    if (negative) v = -v;
    *value = int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    return true;
}

inline int FloorDiv(long long a, int b) {
    long long q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return int(q);
}

}  // namespace

void BigFromText(int len, int w, const char* text, BigWord* x) {
    assert(len >= 1 && w >= 1 && w <= 4);
    const char* s = text;
    while (*s == ' ')
        ++s;
    int sign = 1;
    if (*s == '-') {
        sign = -1;
        ++s;
    } else if (*s == '+') {
        ++s;
    }
    while (*s == ' ' || *s == '0')
        ++s;

    // The exponent part, introduced by the first of e, E, d, D.
    long long exponent = 0;
    if (const char* marker = std::strpbrk(s, "eEdD")) {
        int e = 0;
        if (ReadInt(marker + 1, &e)) exponent = e;
    }

    // Make exponent the decimal exponent of the first significant digit.
    if (*s == '.') {
        --exponent;
        ++s;
        for (; *s == '0' || *s == ' '; ++s) {
            if (*s == '0') --exponent;
        }
    } else if (*s != '\0') {
        for (const char* t = s + 1; IsDigit(*t) || *t == ' '; ++t) {
            if (*t != ' ') ++exponent;
        }
    }

    // Radix exponent q and the number of decimal digits of the first radix digit.
    const int q = FloorDiv(exponent, w);
    const int firstWidth = int(exponent - (long long)q * w) + 1;

    BigWord* d = x + kFirstDigitWord;
    int stored = 0;
    int building = 0;
    int have = 0;
    int need = firstWidth;
    bool full = false;
    for (; *s != '\0'; ++s) {
        if (*s == '.' || *s == ' ') continue;
        if (!IsDigit(*s)) break;
        building = building * 10 + (*s - '0');
        if (++have == need) {
            if (stored == len) {
                // Every digit is stored: further decimal digits are dropped.
                full = true;
                break;
            }
            d[stored++] = BigWord(building);
            building = 0;
            have = 0;
            need = w;
        }
    }
    if (!full && have > 0 && stored < len) {
        for (; have < need; ++have)
            building *= 10;
        d[stored++] = BigWord(building);
    }
    // Every digit written (MemoryTraffic.h).
    CountTraffic(TrafficKind::kCopies, 0, int64_t{2} * len);
    for (int i = stored; i < len; ++i)
        d[i] = 0;

    if (d[0] == 0) {
        SetBigSign(x, 0);
        SetBigExponent(x, 0);
    } else {
        SetBigSign(x, sign);
        SetBigExponent(x, q);
    }
}

}  // namespace wexal
