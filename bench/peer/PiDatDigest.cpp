// wexal-pi-dat-digest [--digits-file FILE] [SETTING...]: the SHA-256 of the
// correct pi.dat of each digit setting (default 0..12), from digits that
// MPFR computes on its own (mpfr_const_pi), or read from FILE ("3." and the
// digits after the point, as wexal-arb-digits and wexal-gmp-chudnovsky write
// them; default every setting the file holds with ten digits to spare),
// laid out by counting rather than by the run's character machine. Prints
// one table row per setting, as core/DigitDigests.cpp holds them, so the
// table there can be made and checked again, followed by the setting's
// last eight digits as the two radix digits the run puts in its last
// places, and the ten digits after them.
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
    constexpr int kLastSetting = 16;
    std::string fileDigits;
    bool fromFile = false;
    std::vector<int> settings;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--digits-file") == 0 && k + 1 < argc) {
            std::FILE* file = std::fopen(argv[++k], "rb");
            if (file == nullptr) {
                std::fprintf(stderr, "wexal-pi-dat-digest: cannot open %s\n", argv[k]);
                return 1;
            }
            char buffer[1 << 16];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                fileDigits.append(buffer, got);
            std::fclose(file);
            while (!fileDigits.empty() && (fileDigits.back() == '\n' || fileDigits.back() == '\r'))
                fileDigits.pop_back();
            if (fileDigits.compare(0, 2, "3.") != 0) {
                std::fprintf(stderr, "wexal-pi-dat-digest: %s does not start with 3.\n", argv[k]);
                return 1;
            }
            fileDigits.erase(0, 2);
            fromFile = true;
            continue;
        }
        char* end = nullptr;
        long s = std::strtol(argv[k], &end, 10);
        if (*argv[k] == '\0' || *end != '\0' || s < 0 || s > kLastSetting) {
            std::fprintf(stderr,
                         "usage: wexal-pi-dat-digest [--digits-file FILE] [SETTING...]   "
                         "(SETTING 0..%d)\n",
                         kLastSetting);
            return 2;
        }
        settings.push_back(static_cast<int>(s));
    }
    if (settings.empty()) {
        for (int s = 0; s <= (fromFile ? kLastSetting : 12); ++s) {
            if (!fromFile || (4UL << (12 + s)) + 10 <= fileDigits.size()) settings.push_back(s);
        }
    }
    for (int s : settings) {
        const size_t digits = 4UL << (12 + s);
        std::string text;
        if (fromFile) {
            if (digits + 10 > fileDigits.size()) {
                std::fprintf(stderr, "wexal-pi-dat-digest: the file holds too few digits\n");
                return 1;
            }
            text = fileDigits.substr(0, digits + 10);
        } else {
            text = wexal::peer::MpfrPiDigits(static_cast<long>(digits));
            if (text.size() != digits + 1) {
                std::fprintf(stderr, "wexal-pi-dat-digest: unexpected digits from MPFR\n");
                return 1;
            }
            text.erase(0, 1);
        }
        const std::string last = text.substr(digits - 8, 8);
        const std::string next = text.size() > digits ? text.substr(digits, 10) : "";
        text.resize(digits);
        std::printf("    \"%s\",  // %2d: %zu digits; last {%d, %d}%s%s\n",
                    Sha256Hex(PiDat(text)).c_str(), s, digits, std::atoi(last.substr(0, 4).c_str()),
                    std::atoi(last.substr(4).c_str()), next.empty() ? "" : ", next ",
                    next.c_str());
        std::fflush(stdout);
    }
    return 0;
}
