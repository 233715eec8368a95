// wexal-pidat-check FILE SETTING: compares a pi.dat byte for byte with the
// one built from MPFR's digits of pi for that setting (0..16). Exit 0 when
// they are equal, 1 with the first differing offset when not, 2 for a usage
// error. Used on the wexal-cli of the built Debian package.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: wexal-pidat-check FILE SETTING\n", stderr);
        return 2;
    }
    const int setting = std::atoi(argv[2]);
    if (setting < 0 || setting > 16) {
        std::fprintf(stderr, "wexal-pidat-check: '%s' is not a setting 0..16\n", argv[2]);
        return 2;
    }
    const std::string actual = wexal::test::ReadFileBytes(argv[1]);
    const std::string expected =
        wexal::test::ExpectedPiDat(wexal::test::PiDigits(4 << (12 + setting)));
    if (actual == expected) {
        std::printf("%s: the %zu bytes of setting %d are correct\n", argv[1], actual.size(),
                    setting);
        return 0;
    }
    size_t offset = 0;
    while (offset < actual.size() && offset < expected.size() && actual[offset] == expected[offset])
        ++offset;
    std::fprintf(stderr, "%s: differs from the true digits at byte %zu (%zu bytes, expected %zu)\n",
                 argv[1], offset, actual.size(), expected.size());
    return 1;
}
