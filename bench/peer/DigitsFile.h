// The digit files of the reference programs: an integer's decimal text
// written as "3." and its other digits, then a line end.
#pragma once

#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace wexal::peer {

// The longest integer converted to decimal text in one call. GMP's
// mpz_get_str and FLINT's fmpz_get_str both gave a malformed text (two
// characters short, the last two raw digit values) for an integer of
// 2^31 + 21 digits, while 2^30 + 21 came out right.
inline constexpr size_t kPieceDigits = size_t{1} << 30;

// Writes the decimal digits of z (0 <= z < 10^width) to out[0 .. width),
// zero-padded on the left, and no terminator. Above piece digits z is cut
// by 10^k, k = width / 2, into z div 10^k and z mod 10^k, each written in
// its own place, so no single conversion sees more than piece digits; the
// two are converted at once, on two threads. False when z does not fit in width digits or a
// conversion misbehaves.
inline bool PutDecimal(const mpz_t z, char* out, size_t width, size_t piece) {
    if (mpz_sgn(z) < 0) return false;
    if (width > piece) {
        const size_t k = width / 2;
        mpz_t power, high, low;
        mpz_inits(power, high, low, nullptr);
        mpz_ui_pow_ui(power, 10, k);
        mpz_tdiv_qr(high, low, z, power);
        mpz_clear(power);
        bool highOk = false;
        std::thread highPart([&] { highOk = PutDecimal(high, out, width - k, piece); });
        const bool lowOk = PutDecimal(low, out + width - k, k, piece);
        highPart.join();
        const bool ok = highOk && lowOk;
        mpz_clears(high, low, nullptr);
        return ok;
    }
    if (mpz_sgn(z) == 0) {
        std::memset(out, '0', width);
        return true;
    }
    const size_t room = mpz_sizeinbase(z, 10) + 2;
    if (room > width + 3) return false;
    char* text = static_cast<char*>(std::malloc(room));
    if (text == nullptr) return false;
    mpz_get_str(text, 10, z);
    const size_t length = std::strlen(text);
    const bool ok = length <= width && std::strspn(text, "0123456789") == length;
    if (ok) {
        std::memset(out, '0', width - length);
        std::memcpy(out + width - length, text, length);
    }
    std::free(text);
    return ok;
}

// The decimal text of z, which must have exactly digits digits, as a
// terminated string from malloc; nullptr (after a message naming program)
// when z has another length or the text is not all digits.
inline char* DecimalText(const char* program, const mpz_t z, size_t digits,
                         size_t piece = kPieceDigits) {
    char* text = static_cast<char*>(std::malloc(digits + 1));
    if (text == nullptr) {
        std::fprintf(stderr, "%s: no memory for the text of the digits\n", program);
        return nullptr;
    }
    text[digits] = '\0';
    if (digits == 0 || !PutDecimal(z, text, digits, piece) || text[0] == '0' ||
        std::strspn(text, "0123456789") != digits) {
        std::fprintf(stderr, "%s: the text of the digits is malformed\n", program);
        std::free(text);
        return nullptr;
    }
    return text;
}

// The piece length from the environment variable WEXAL_PEER_PIECE_DIGITS
// when it is set (to see the cut at small lengths against one conversion),
// else kPieceDigits.
inline size_t PieceDigits() {
    const char* value = std::getenv("WEXAL_PEER_PIECE_DIGITS");
    if (value == nullptr || *value == '\0') return kPieceDigits;
    char* end = nullptr;
    const unsigned long long piece = std::strtoull(value, &end, 10);
    return *end == '\0' && piece >= 1 ? static_cast<size_t>(piece) : kPieceDigits;
}

// Writes text (the digits of floor(pi 10^d)) to path as "3.ddd...\n";
// returns the program's exit status, 0 or 1 after a message on stderr.
inline int WritePiDigits(const char* program, const char* path, const char* text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s\n", program, path);
        return 1;
    }
    const size_t length = std::strlen(text);
    bool ok = length >= 1 && std::fputc(text[0], file) != EOF && std::fputc('.', file) != EOF &&
              std::fwrite(text + 1, 1, length - 1, file) == length - 1 &&
              std::fputc('\n', file) != EOF;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path);
        return 1;
    }
    return 0;
}

}  // namespace wexal::peer
