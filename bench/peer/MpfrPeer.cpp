// wexal-mpfr-peer DIGITS [FILE]: pi to DIGITS decimal places by MPFR, the
// peer that bench/run-settings times whole runs of wexal-cli against.
// Writes "3.", the DIGITS digits after the point (truncated, not rounded)
// and a line end to FILE (default pi-mpfr.txt).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/peer/MpfrDigits.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wexal-mpfr-peer DIGITS [FILE]\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    long digits = std::strtol(argv[1], &end, 10);
    if (errno != 0 || *end != '\0' || digits < 1 || digits > 1000000000L) {
        std::fprintf(stderr, "wexal-mpfr-peer: '%s' is not a digit count\n", argv[1]);
        return 2;
    }
    const char* path = argc == 3 ? argv[2] : "pi-mpfr.txt";

    const std::string text = wexal::peer::MpfrPiDigits(digits);
    if (text.empty()) {
        std::fprintf(stderr, "wexal-mpfr-peer: unexpected digits from MPFR\n");
        return 1;
    }

    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "wexal-mpfr-peer: cannot create %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    bool ok = std::fputc(text[0], file) != EOF && std::fputc('.', file) != EOF &&
              std::fwrite(text.data() + 1, 1, static_cast<size_t>(digits), file) ==
                  static_cast<size_t>(digits) &&
              std::fputc('\n', file) != EOF;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "wexal-mpfr-peer: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
