// wexal-arb-peer [--threads N] DIGITS [FILE]: pi to DIGITS decimal places by
// Arb's arb_const_pi (Chudnovsky's series on FLINT), the strongest peer that
// bench/run-settings times whole runs of wexal-cli against, on N threads of
// FLINT (flint_set_num_threads; default 1). Writes "3.", the DIGITS digits
// after the point (truncated) and a line end to FILE (default pi-arb.txt).
#include <arb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    long threads = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
        char* end = nullptr;
        errno = 0;
        threads = std::strtol(argv[2], &end, 10);
        if (errno != 0 || *end != '\0' || threads < 1 || threads > 1024) {
            std::fprintf(stderr, "wexal-arb-peer: '%s' is not a thread count\n", argv[2]);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wexal-arb-peer [--threads N] DIGITS [FILE]\n");
        return 2;
    }
    flint_set_num_threads(static_cast<int>(threads));
    char* end = nullptr;
    errno = 0;
    long digits = std::strtol(argv[1], &end, 10);
    if (errno != 0 || *end != '\0' || digits < 1 || digits > (1L << 30)) {
        std::fprintf(stderr, "wexal-arb-peer: '%s' is not a digit count\n", argv[1]);
        return 2;
    }
    const char* path = argc == 3 ? argv[2] : "pi-arb.txt";

    // log2(10) < 3.33 bits per digit, with guard bits; ten digits more than
    // wanted are printed so that dropping them truncates.
    arb_t pi;
    arb_init(pi);
    arb_const_pi(pi, static_cast<slong>(digits) * 333 / 100 + 128);
    char* text = arb_get_str(pi, static_cast<slong>(digits) + 11, ARB_STR_NO_RADIUS);
    arb_clear(pi);
    if (text == nullptr || std::strncmp(text, "3.", 2) != 0 ||
        std::strlen(text) < static_cast<size_t>(digits) + 2) {
        std::fprintf(stderr, "wexal-arb-peer: unexpected digits from Arb\n");
        return 1;
    }

    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "wexal-arb-peer: cannot create %s: %s\n", path, std::strerror(errno));
        flint_free(text);
        return 1;
    }
    bool ok = std::fwrite(text, 1, static_cast<size_t>(digits) + 2, file) ==
                  static_cast<size_t>(digits) + 2 &&
              std::fputc('\n', file) != EOF;
    ok = std::fclose(file) == 0 && ok;
    flint_free(text);
    if (!ok) {
        std::fprintf(stderr, "wexal-arb-peer: cannot write %s\n", path);
        return 1;
    }
    return 0;
}
