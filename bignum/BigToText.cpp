// BigToText: the one-line scientific text of a number, "3.14159...e0".
#include <cassert>
#include <cstdio>

#include "bignum/bignum.h"
#include "exec/Exec.h"

namespace wexal {

namespace {

// Writes value as exactly w decimal characters with leading zeros.
inline void PutDigits(int value, int w, char* out) {
    for (int i = w - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

void BigToText(int count, int w, const BigWord* x, char* text, ThreadTeam* team) {
    assert(count >= 1 && w >= 1 && w <= 4);
    char* p = text;
    if (BigSign(x) == -1) *p++ = '-';
    const BigWord* d = x + kFirstDigitWord;

    // The leading decimal digit of d(0) goes before the point; its position
    // p0 (1 .. w) moves the decimal exponent.
    char lead[4] = {};
    PutDigits(d[0], w, lead);
    int p0 = w;
    for (int i = 0; i < w; ++i) {
        if (lead[i] != '0') {
            p0 = i + 1;
            break;
        }
    }
    *p++ = lead[p0 - 1];
    *p++ = '.';
    for (int i = p0; i < w; ++i)
        *p++ = lead[i];
    // Digit k's characters start at p + w (k - 1), on the team's threads.
    Exec{team}.For(count).ForEachRange(count - 1, kCoarseGrain, [&](int lo, int hi) {
        for (int k = 1 + lo; k < 1 + hi; ++k)
            PutDigits(d[k], w, p + size_t(w) * size_t(k - 1));
    });
    p += size_t(w) * size_t(count - 1);

    const long long exponent = (long long)w * BigExponent(x) + (w - p0);
    std::snprintf(p, 24, "e%lld", exponent);
}

}  // namespace wexal
