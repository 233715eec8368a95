// wexal-arb-digits [--threads N] DIGITS FILE: pi by Arb's arb_const_pi on N
// threads of FLINT, for the digest table's longest settings. Writes "3.",
// DIGITS + 20 digits after the point and a line end to FILE: the digits of
// floor(pi * 10^(DIGITS + 20)) from the midpoint of Arb's ball, whose radius
// is far below a unit of the last of them. A comparison of a prefix with
// another program's digits, and a look at the dropped tail (it must not be
// all nines or zeros), settles that truncation cannot have carried. The
// text is made in pieces of at most 2^30 digits (DecimalText) and checked:
// exactly DIGITS + 21 characters, every one a digit.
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
    arb_clear(scaled);
    arb_clear(pi);
    mpz_t big;
    mpz_init(big);
    fmpz_get_mpz(big, z);
    fmpz_clear(z);
    char* text = wexal::peer::DecimalText("wexal-arb-digits", big, static_cast<size_t>(d) + 1,
                                          wexal::peer::PieceDigits());
    mpz_clear(big);
    if (text == nullptr) return 1;
    return wexal::peer::WritePiDigits("wexal-arb-digits", argv[2], text);
}
