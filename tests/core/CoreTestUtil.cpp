#include "tests/core/CoreTestUtil.h"

#include <mpfr.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace wexal::test {

std::string PiDigits(int count) {
    // About 3.33 bits per decimal digit, and a margin.
    mpfr_t pi;
    mpfr_init2(pi, static_cast<mpfr_prec_t>(count) * 34 / 10 + 64);
    mpfr_const_pi(pi, MPFR_RNDZ);
    mpfr_exp_t exponent = 0;
    char* text =
        mpfr_get_str(nullptr, &exponent, 10, static_cast<size_t>(count) + 1, pi, MPFR_RNDZ);
    std::string digits(text + 1);
    mpfr_free_str(text);
    mpfr_clear(pi);
    if (exponent != 1 || digits.size() != static_cast<size_t>(count)) {
        throw std::runtime_error("unexpected MPFR output");
    }
    return digits;
}

std::string ExpectedPiDat(const std::string& digits) {
    std::string out = "3.\r\n\r\n";
    size_t lineCount = 0;
    for (size_t start = 0; start < digits.size(); start += 100) {
        size_t end = std::min(start + 100, digits.size());
        for (size_t group = start; group < end; group += 10) {
            if (group != start) out += ' ';
            out += digits.substr(group, std::min<size_t>(10, end - group));
        }
        out += "\r\n";
        ++lineCount;
        if (lineCount % 10 == 0 && end < digits.size()) out += "\r\n";
    }
    return out;
}

std::set<std::string> Listing() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string AllUnsetRecordFile() {
    std::string text;
    for (int i = 0; i < 13; ++i)
        text += "-1\r\n";
    return text;
}

}  // namespace wexal::test
