// wexal-arb-digits [--threads N] DIGITS FILE: pi by Arb's arb_const_pi on N
// threads of FLINT, for the digest table's longest settings. Writes "3.",
// DIGITS + 20 digits after the point and a line end to FILE: the digits of
// floor(pi * 10^(DIGITS + 20)) from the midpoint of Arb's ball, whose radius
// is far below a unit of the last of them. A comparison of a prefix with
// another program's digits, and a look at the dropped tail (it must not be
// all nines or zeros), settles that truncation cannot have carried.
#include <arb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/peer/DigitsFile.h"

int main(int argc, char** argv) {
    long threads = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
        threads = std::strtol(argv[2], nullptr, 10);
        argc -= 2;
        argv += 2;
    }
    char* end = nullptr;
    const long digits = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || digits < 1 || threads < 1) {
        std::fprintf(stderr, "usage: wexal-arb-digits [--threads N] DIGITS FILE\n");
        return 2;
    }
    flint_set_num_threads(static_cast<int>(threads));
    const slong d = digits + 20;
    const auto prec = static_cast<slong>(static_cast<double>(d + 40) * 3.3219280948873623) + 128;
    arb_t pi, scaled;
    arb_init(pi);
    arb_init(scaled);
    arb_const_pi(pi, prec);
    arb_ui_pow_ui(scaled, 10, static_cast<ulong>(d), prec);
    arb_mul(scaled, scaled, pi, prec);
    fmpz_t z;
    fmpz_init(z);
    arf_get_fmpz(z, arb_midref(scaled), ARF_RND_FLOOR);
    // The text is checked: at 2^31 + 21 digits the conversion (FLINT's
    // fmpz_get_str, and GMP's mpz_get_str alike) gave a text whose end was
    // not digits.
    char* text = fmpz_get_str(nullptr, 10, z);
    const size_t length = std::strlen(text);
    if (length != static_cast<size_t>(d) + 1 ||
        std::strspn(text, "0123456789") != length) {
        std::fprintf(stderr, "wexal-arb-digits: the text of the digits is malformed\n");
        return 1;
    }
    return wexal::peer::WritePiDigits("wexal-arb-digits", argv[2], text);
}
