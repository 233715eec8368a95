// wexal-pi-dat-digest [SETTING...]: the SHA-256 of the correct pi.dat of each
// digit setting (0..16; default 0..12), from digits that MPFR computes on its own
// (mpfr_const_pi), laid out by counting rather than by the run's character
// machine. Prints one table row per setting, as core/DigitDigests.cpp holds
// them, so the table there can be made and checked again.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer/MpfrDigits.h"

namespace {

// pi.dat by counting: "3.", an empty line, lines of ten blank-separated
// groups of ten digits, an empty line after every tenth line but the last;
// every line end CR LF.
std::string PiDat(const std::string& digits) {
    std::string out = "3.\r\n\r\n";
    out.reserve(digits.size() * 12 / 10 + 64);
    size_t lines = 0;
    for (size_t start = 0; start < digits.size(); start += 100) {
        size_t end = std::min(start + 100, digits.size());
        for (size_t group = start; group < end; group += 10) {
            if (group != start) out += ' ';
            out.append(digits, group, std::min<size_t>(10, end - group));
        }
        out += "\r\n";
        if (++lines % 10 == 0 && end < digits.size()) out += "\r\n";
    }
    return out;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        std::fprintf(stderr, "wexal-pi-dat-digest: SHA-256 failed\n");
        std::exit(1);
    }
    std::string hex;
    char pair[3];
    for (unsigned int k = 0; k < size; ++k) {
        std::snprintf(pair, sizeof pair, "%02x", digest[k]);
        hex += pair;
    }
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> settings;
    for (int k = 1; k < argc; ++k) {
        char* end = nullptr;
        long s = std::strtol(argv[k], &end, 10);
        if (*argv[k] == '\0' || *end != '\0' || s < 0 || s > 16) {
            std::fprintf(stderr, "usage: wexal-pi-dat-digest [SETTING...]   (SETTING 0..16)\n");
            return 2;
        }
        settings.push_back(static_cast<int>(s));
    }
    if (settings.empty()) {
        for (int s = 0; s <= 12; ++s)
            settings.push_back(s);
    }
    for (int s : settings) {
        const long digits = 4L << (12 + s);
        const std::string text = wexal::peer::MpfrPiDigits(digits);
        if (text.empty()) {
            std::fprintf(stderr, "wexal-pi-dat-digest: unexpected digits from MPFR\n");
            return 1;
        }
        std::printf("    \"%s\",  // %2d: %ld digits\n", Sha256Hex(PiDat(text.substr(1))).c_str(),
                    s, digits);
        std::fflush(stdout);
    }
    return 0;
}
