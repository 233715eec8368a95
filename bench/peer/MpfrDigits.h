// The decimal digits of pi by MPFR's mpfr_const_pi, for the peer programs and the tests.
#pragma once

#include <mpfr.h>

#include <cstring>
#include <string>

namespace wexal::peer {

// "3" and the first `count` digits of pi after the point, truncated (not
// rounded); empty if MPFR gives anything else.
inline std::string MpfrPiDigits(long count) {
    // log2(10) < 3.33 bits per digit, and a margin of guard bits so that
    // truncating the binary value gives the true decimal digits.
    mpfr_t pi;
    mpfr_init2(pi, static_cast<mpfr_prec_t>(count) * 333 / 100 + 128);
    mpfr_const_pi(pi, MPFR_RNDZ);
    mpfr_exp_t exponent = 0;
    char* text =
        mpfr_get_str(nullptr, &exponent, 10, static_cast<size_t>(count) + 1, pi, MPFR_RNDZ);
    mpfr_clear(pi);
    std::string digits;
    if (text != nullptr && exponent == 1 && std::strlen(text) == static_cast<size_t>(count) + 1) {
        digits = text;
    }
    if (text != nullptr) mpfr_free_str(text);
    return digits;
}

}  // namespace wexal::peer
