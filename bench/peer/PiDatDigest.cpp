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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer/MpfrDigits.h"

namespace {

// The SHA-256 of pi.dat by counting: "3.", an empty line, lines of ten
// blank-separated groups of ten digits, an empty line after every tenth line
// but the last; every line end CR LF. Hashed line by line, so that 2^31
// digits need no second copy.
std::string PiDatSha256Hex(const char* digits, size_t count) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    auto add = [&](const std::string& bytes) {
        ok = ok && EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) == 1;
    };
    add("3.\r\n\r\n");
    std::string line;
    size_t lines = 0;
    for (size_t start = 0; start < count; start += 100) {
        const size_t end = std::min(start + 100, count);
        line.clear();
        for (size_t group = start; group < end; group += 10) {
            if (group != start) line += ' ';
            line.append(digits + group, std::min<size_t>(10, end - group));
        }
        line += "\r\n";
        if (++lines % 10 == 0 && end < count) line += "\r\n";
        add(line);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &size) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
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
    constexpr int kLastSetting = 17;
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
            // Reserved whole, so that 2^31 digits are held once.
            if (std::fseek(file, 0, SEEK_END) == 0) {
                const long size = std::ftell(file);
                if (size > 0) fileDigits.reserve(static_cast<size_t>(size));
                std::rewind(file);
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
        std::string mpfrText;
        const char* text = nullptr;
        size_t available = 0;
        if (fromFile) {
            if (digits + 10 > fileDigits.size()) {
                std::fprintf(stderr, "wexal-pi-dat-digest: the file holds too few digits\n");
                return 1;
            }
            text = fileDigits.data();
            available = fileDigits.size();
        } else {
            mpfrText = wexal::peer::MpfrPiDigits(static_cast<long>(digits));
            if (mpfrText.size() != digits + 1) {
                std::fprintf(stderr, "wexal-pi-dat-digest: unexpected digits from MPFR\n");
                return 1;
            }
            text = mpfrText.data() + 1;
            available = digits;
        }
        const std::string last(text + digits - 8, 8);
        const std::string next = available > digits ? std::string(text + digits, 10) : "";
        std::printf("    \"%s\",  // %2d: %zu digits; last {%d, %d}%s%s\n",
                    PiDatSha256Hex(text, digits).c_str(), s, digits,
                    std::atoi(last.substr(0, 4).c_str()), std::atoi(last.substr(4).c_str()),
                    next.empty() ? "" : ", next ", next.c_str());
        std::fflush(stdout);
    }
    return 0;
}
