// wexal-gmp-chudnovsky DIGITS FILE: pi by Chudnovsky's series with binary
// splitting on GMP's integers, a reference independent of Arb and of wexal
// for the digest table's longest settings. Writes "3.", DIGITS + 21 digits
// after the point (the last few may be off by a unit: compare a prefix) and
// a line end to FILE.
//
// pi = 426880 sqrt(10005) Q / T over the series' terms; the digits are
// floor(426880 sqrt(10005 * 10^(2d)) Q / T) for d = DIGITS + 21.
#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/peer/DigitsFile.h"

namespace {

constexpr unsigned long kA = 13591409;
constexpr unsigned long kB = 545140134;
constexpr unsigned long kC3Over24 = 10939058860032000UL;  // 640320^3 / 24

// P, Q, T of terms a .. b - 1: T = T1 Q2 + P1 T2, Q = Q1 Q2, P = P1 P2 (P
// only where the caller needs it).
void Split(unsigned long a, unsigned long b, mpz_t P, mpz_t Q, mpz_t T, bool needP) {
    if (b - a == 1) {
        if (a == 0) {
            mpz_set_ui(P, 1);
            mpz_set_ui(Q, 1);
        } else {
            mpz_set_ui(P, 6 * a - 5);
            mpz_mul_ui(P, P, 2 * a - 1);
            mpz_mul_ui(P, P, 6 * a - 1);
            mpz_set_ui(Q, a);
            mpz_mul_ui(Q, Q, a);
            mpz_mul_ui(Q, Q, a);
            mpz_mul_ui(Q, Q, kC3Over24);
        }
        mpz_set_ui(T, kB);
        mpz_mul_ui(T, T, a);
        mpz_add_ui(T, T, kA);
        mpz_mul(T, T, P);
        if (a & 1) mpz_neg(T, T);
        return;
    }
    const unsigned long m = (a + b) / 2;
    mpz_t P2, Q2, T2;
    mpz_inits(P2, Q2, T2, nullptr);
    Split(a, m, P, Q, T, true);
    Split(m, b, P2, Q2, T2, needP);
    mpz_mul(T, T, Q2);
    mpz_mul(T2, T2, P);
    mpz_add(T, T, T2);
    mpz_mul(Q, Q, Q2);
    if (needP) mpz_mul(P, P, P2);
    mpz_clears(P2, Q2, T2, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long digits = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || digits < 1) {
        std::fprintf(stderr, "usage: wexal-gmp-chudnovsky DIGITS FILE\n");
        return 2;
    }
    const long d = digits + 21;
    // Each term adds log10(640320^3 / 1728) = 14.18... digits.
    const auto terms = static_cast<unsigned long>(static_cast<double>(d) / 14.181647462725477) + 2;
    mpz_t P, Q, T, s, r;
    mpz_inits(P, Q, T, s, r, nullptr);
    Split(0, terms, P, Q, T, false);
    mpz_ui_pow_ui(s, 10, static_cast<unsigned long>(2 * d));
    mpz_mul_ui(s, s, 10005);
    mpz_sqrt(s, s);
    mpz_mul(s, s, Q);
    mpz_mul_ui(s, s, 426880);
    mpz_tdiv_q(r, s, T);
    mpz_clears(P, Q, T, s, nullptr);
    // floor(pi 10^d) has d + 1 digits; the text is made in pieces and checked.
    char* text = wexal::peer::DecimalText("wexal-gmp-chudnovsky", r, static_cast<size_t>(d) + 1,
                                          wexal::peer::PieceDigits());
    mpz_clear(r);
    if (text == nullptr) return 1;
    return wexal::peer::WritePiDigits("wexal-gmp-chudnovsky", argv[2], text);
}
