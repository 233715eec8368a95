// libFuzzer target: BigFromText on any text. The first byte chooses the
// length (1 .. 40 digits); the rest, up to a zero byte, is the text. Every
// result is a number of valid form written within its words; a text of the
// plain decimal form (blanks, sign, digits, point, exponent) must give the
// exact truncation of its value, from GMP.
#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bignum/bignum.h"
#include "tests/reference/BigReference.h"

namespace {

using wexal::test::Num;

// The exact value of a text of the plain form
// " *[+-]?[0-9]*(.[0-9]*)?([eEdD][+-]?[0-9]{1,4})?", or false for any other.
bool PlainValue(const std::string& text, mpq_class* value) {
    size_t k = text.find_first_not_of(' ');
    if (k == std::string::npos) k = text.size();
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    std::string mantissa;
    long fraction = 0;
    bool point = false;
    for (; k < text.size(); ++k) {
        char c = text[k];
        if (c >= '0' && c <= '9') {
            mantissa += c;
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    long exponent = 0;
    if (k < text.size()) {
        if (std::string("eEdD").find(text[k]) == std::string::npos) return false;
        std::string digits = text.substr(k + 1);
        bool expNegative = false;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            expNegative = digits[0] == '-';
            digits.erase(0, 1);
        }
        if (digits.empty() || digits.size() > 4 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        exponent = std::atol(digits.c_str()) * (expNegative ? -1 : 1);
    }
    mpq_class v(mpz_class(mantissa.empty() ? "0" : mantissa, 10));
    const long scale = exponent - fraction;
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(scale)));
    if (scale >= 0) {
        v *= mpq_class(power);
    } else {
        v /= mpq_class(power);
    }
    v.canonicalize();
    *value = negative ? mpq_class(-v) : v;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const int len = 1 + data[0] % 40;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();  // up to a zero byte, as the C text ends

    Num x(len, 0x1111);
    wexal::BigFromText(len, 4, text.c_str(), x.data());
    if (!x.GuardsIntact()) std::abort();
    const int32_t sign = x.sign();
    if (sign < -1 || sign > 1) std::abort();
    for (int k = 0; k < len; ++k) {
        if (x.digit(k) < 0 || x.digit(k) >= wexal::test::kRadix) std::abort();
    }

    mpq_class value;
    if (PlainValue(text, &value)) {
        Num expected(len);
        wexal::test::SetTruncated(value, len, expected.data());
        if (x.words() != expected.words()) std::abort();
    }
    return 0;
}
