// BigAdd, BigSub and their magnitude helpers: exact signed addition and
// subtraction truncated to len digits, in one pass from the lowest digit up.
#include <algorithm>
#include <cassert>

#include "bignum/bignum.h"

namespace wexal {

int BigCompareAbs(int len, const int32_t* a, const int32_t* b) {
    for (int i = kExponentWord; i < len + 2; ++i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// Every loop runs from the lowest digit toward the highest; once z(i) is
// written no operand digit at i or beyond is read again, so z may alias x or y.
int BigMagnitudeAdd(int len, int radix, int shift, const int32_t* x, const int32_t* y, int32_t* z) {
    assert(shift >= 0);
    if (shift > len) shift = len;
    int carry = 0;
    if (shift == 0 && x[0] + y[0] >= radix) {
        // The carry out of the front is certain: write the sum one place
        // further on in the same pass; the lowest sum digit falls off.
        int s = x[len - 1] + y[len - 1];
        carry = s >= radix ? 1 : 0;
        for (int i = len - 2; i >= 0; --i) {
            s = x[i] + y[i] + carry;
            carry = s >= radix ? 1 : 0;
            z[i + 1] = s - carry * radix;
        }
        z[0] = 1;
        return 1;
    }
    for (int i = len - 1; i >= shift; --i) {
        int s = x[i] + y[i - shift] + carry;
        carry = s >= radix ? 1 : 0;
        z[i] = s - carry * radix;
    }
    for (int i = shift - 1; i >= 0; --i) {
        int s = x[i] + carry;
        carry = s >= radix ? 1 : 0;
        z[i] = s - carry * radix;
    }
    if (carry) {
        for (int i = len - 1; i >= 1; --i)
            z[i] = z[i - 1];
        z[0] = 1;
        return 1;
    }
    return 0;
}

int BigMagnitudeSub(int len, int radix, int shift, const int32_t* x, const int32_t* y, int32_t* z) {
    assert(shift >= 0);
    if (shift > len) shift = len;
    int borrow = 0;
    for (int i = len - 1; i >= shift; --i) {
        int s = x[i] - y[i - shift] - borrow;
        borrow = s < 0 ? 1 : 0;
        z[i] = s + borrow * radix;
    }
    for (int i = shift - 1; i >= 0; --i) {
        int s = x[i] - borrow;
        borrow = s < 0 ? 1 : 0;
        z[i] = s + borrow * radix;
    }
    assert(borrow == 0);
    int j = 0;
    while (j < len && z[j] == 0)
        ++j;
    if (j > 0 && j < len) {
        for (int i = 0; i < len - j; ++i)
            z[i] = z[i + j];
        for (int i = len - j; i < len; ++i)
            z[i] = 0;
    }
    return j;
}

namespace {

// out = a + (bSign * |b|): the common body of addition and subtraction, with
// the sign of b already flipped for a subtraction.
void SignedAdd(int len, int radix, const int32_t* a, const int32_t* b, int bSign, int32_t* out) {
    const int aSign = a[kSignWord];
    const int32_t ea = a[kExponentWord];
    const int32_t eb = b[kExponentWord];
    // Exponent gaps beyond len act like len; clamp before narrowing.
    const int64_t gap = int64_t(ea) - int64_t(eb);
    const int shift = int(std::clamp<int64_t>(gap, -int64_t(len), int64_t(len)));
    const int32_t* ad = a + kFirstDigitWord;
    const int32_t* bd = b + kFirstDigitWord;
    int32_t* od = out + kFirstDigitWord;

    int sign;
    int32_t exponent = std::max(ea, eb);
    const int product = aSign * bSign;
    if (product > 0) {
        sign = aSign;
        exponent += shift >= 0 ? BigMagnitudeAdd(len, radix, shift, ad, bd, od)
                               : BigMagnitudeAdd(len, radix, -shift, bd, ad, od);
    } else if (product < 0) {
        const int c = BigCompareAbs(len, a, b);
        const int removed = c >= 0 ? BigMagnitudeSub(len, radix, shift, ad, bd, od)
                                   : BigMagnitudeSub(len, radix, -shift, bd, ad, od);
        exponent -= removed;
        sign = removed == len ? 0 : c * aSign;
    } else {
        // A zero operand has exponent 0 and zero digits: the sum copies the other.
        sign = aSign + bSign;
        exponent = ea + eb;
        BigMagnitudeAdd(len, radix, 0, ad, bd, od);
    }
    if (sign == 0) exponent = 0;
    out[kSignWord] = sign;
    out[kExponentWord] = exponent;
}

}  // namespace

void BigAdd(int len, int radix, const int32_t* a, const int32_t* b, int32_t* out) {
    assert(len >= 1);
    SignedAdd(len, radix, a, b, b[kSignWord], out);
}

void BigSub(int len, int radix, const int32_t* a, const int32_t* b, int32_t* out) {
    assert(len >= 1);
    SignedAdd(len, radix, a, b, -b[kSignWord], out);
}

}  // namespace wexal
