// Decimal text of BigReal numbers: BigToText against GMP's decimal strings,
// BigFromText against the exact value of the text, and the round trip.
#include <gtest/gtest.h>

#include <cstring>

#include "bignum/bignum.h"
#include "tests/reference/BigReference.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {
namespace {

constexpr int R = kRadix;

// Each radix digit takes four characters, and the 16 beyond them leave room for the sign, the
// point, the exponent and the terminator: two digits get 24. The buffer starts full of '#', so the
// string ends in the right place only if BigToText writes its own terminator.
std::string ToText(const WordVector& words, int count) {
    std::vector<char> buffer(size_t(4 * count + 16), '#');
    BigToText(count, 4, words.data(), buffer.data());
    return buffer.data();
}

// The number starts out filled with 123, so a word that BigFromText leaves unwritten shows up when
// the caller compares the result. The guard check is an EXPECT because an ASSERT cannot be used in
// a function that returns a value.
WordVector FromText(const char* text, int len) {
    Num x(len, 123);
    BigFromText(len, 4, text, x.data());
    EXPECT_TRUE(x.GuardsIntact());
    return x.words();
}

// The expected words hold three radix digits, the length at which the test reads each text.
struct FromCase {
    const char* text;
    WordVector expected;
};

TEST(BigFromText, ReadsTheGivenForms) {
    // Decimal digits are grouped in fours counted from the point after the exponent is applied:
    // 12345E+2 is 1234500, which splits into 123 and 4500 with radix exponent 1. Blanks between
    // digits are skipped, another foreign character ends the number, an exponent without digits
    // counts as zero, and a text without digits gives zero.
    const FromCase cases[] = {
        {"0.5", Words(1, -1, {5000, 0, 0})},
        {"0.75", Words(1, -1, {7500, 0, 0})},
        {"4", Words(1, 0, {4, 0, 0})},
        {"1.25", Words(1, 0, {1, 2500, 0})},
        {".05", Words(1, -1, {500, 0, 0})},
        {"0.000123", Words(1, -1, {1, 2300, 0})},
        {"-12.5", Words(-1, 0, {12, 5000, 0})},
        {"  +003.25", Words(1, 0, {3, 2500, 0})},
        {"1e8", Words(1, 2, {1, 0, 0})},
        {"9999.99999e-3", Words(1, 0, {9, 9999, 9999})},
        {"25D-1", Words(1, 0, {2, 5000, 0})},
        {"12345E+2", Words(1, 1, {123, 4500, 0})},
        {"1 2 3 4 5", Words(1, 1, {1, 2345, 0})},
        {"3.1x4", Words(1, 0, {3, 1000, 0})},
        {"7e", Words(1, 0, {7, 0, 0})},
        {"7ezz", Words(1, 0, {7, 0, 0})},
        {"0", Words(0, 0, {0, 0, 0})},
        {"0.0", Words(0, 0, {0, 0, 0})},
        {"-0", Words(0, 0, {0, 0, 0})},
        {"", Words(0, 0, {0, 0, 0})},
        {"abc", Words(0, 0, {0, 0, 0})},
        // More significant digits than three radix digits hold: truncated.
        {"1.234567890123456789", Words(1, 0, {1, 2345, 6789})},
        {"-98765432109876543210e-30", Words(-1, -3, {98, 7654, 3210})},
    };
    for (const FromCase& c : cases)
        EXPECT_EQ(FromText(c.text, 3), c.expected) << '"' << c.text << '"';
}

TEST(BigToText, WritesTheGivenForms) {
    // The first radix digit is printed without padding and later ones four wide, so 12 and 5000
    // give 125000 with the point after the 1.
    EXPECT_EQ(ToText(Words(1, 0, {12, 5000}), 2), "1.25000e1");
    EXPECT_EQ(ToText(Words(-1, 0, {1}), 1), "-1.e0");
    EXPECT_EQ(ToText(Words(1, -1, {5000}), 1), "5.000e-1");
    EXPECT_EQ(ToText(Words(1, -1, {5000, 0, 0}), 3), "5.00000000000e-1");
    EXPECT_EQ(ToText(Words(1, 0, {3, 1415, 9265}), 3), "3.14159265e0");
    EXPECT_EQ(ToText(Words(0, 0, {0, 0}), 2), "0.0000e0");
    // The 1 is padded to 0001, and the decimal exponent is 4 * -5 + 3 - 1 = -18.
    EXPECT_EQ(ToText(Words(1, -5, {999, 1}), 2), "9.990001e-18");
    // Only count digits are printed, whatever follows.
    EXPECT_EQ(ToText(Words(1, 2, {1234, 5678, 9999}), 2), "1.2345678e11");
}

// BigToText prints the digits that GMP prints for the same integer, with the
// point after the first nonzero digit and the matching decimal exponent;
// reading the text back restores the printed digits exactly.
TEST(BigText, RandomNumbersMatchGmpAndRoundTrip) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int c = 0; c < 2000 * TestScale(); ++c) {
        // One case in 500 is long; the others stay short enough to run by the thousand.
        const int len = c % 500 == 499 ? 25000 : uniform(1, 300);
        const int count = uniform(1, len);
        Num x(len);
        RandomNumber(rng, len, Shape(uniform(0, 4)), 100000, x.data());
        const std::string text = ToText(x.words(), count);

        const std::string digits = DigitsOf(x.data(), count).get_str();
        // The first radix digit has one to four decimal digits, and each one after the first
        // raises the decimal exponent by one: 12 at radix exponent 0 gives 0 + 2 - 1 = 1.
        const long leading = long(std::to_string(x.digit(0)).size());
        const long exponent = 4L * x.exponent() + leading - 1;
        std::string expected = x.sign() < 0 ? "-" : "";
        expected += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
        ASSERT_EQ(text, expected) << "case " << c;

        Num back(len, 55);
        BigFromText(len, 4, text.c_str(), back.data());
        // The text carries only the first count digits, so reading it back at the full length must
        // give zeros in the places after them.
        WordVector printed = x.words();
        std::fill(printed.begin() + kFirstDigitWord + count, printed.end(), BigWord{0});
        ASSERT_EQ(back.words(), printed) << "case " << c << " text " << text.substr(0, 60);
    }
}

// Random texts with signs, leading zeros, points and exponents read as the
// truncation of their exact decimal value.
TEST(BigFromText, RandomTextsAreExactTruncations) {
    const uint64_t seed = TestSeed();
    SCOPED_TRACE(SeedTrace(seed));
    std::mt19937_64 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto digitsOf = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += char('0' + uniform(0, 9));
        return s;
    };
    for (int c = 0; c < 3000 * TestScale(); ++c) {
        const int len = uniform(1, 40);
        std::string text(size_t(uniform(0, 2)), ' ');
        const int sign = uniform(0, 2);
        text += sign == 0 ? "" : sign == 1 ? "-" : "+";
        // Both parts may come out empty, which leaves a text with no digits, perhaps with a point
        // or an exponent; its value is zero.
        const std::string intPart =
            std::string(size_t(uniform(0, 3)), '0') + digitsOf(uniform(0, 30));
        const std::string fracPart =
            uniform(0, 1) ? std::string(size_t(uniform(0, 12)), '0') + digitsOf(uniform(0, 60))
                          : "";
        text += intPart;
        if (!fracPart.empty() || uniform(0, 1)) text += "." + fracPart;
        int exponent = 0;
        if (uniform(0, 1)) {
            exponent = uniform(-60, 60);
            text += "eEdD"[uniform(0, 3)] + std::to_string(exponent);
        }

        // GMP rejects an empty string, hence the "0". The explicit base 10 keeps leading zeros
        // from being taken as an octal prefix.
        mpz_class mantissa(intPart + fracPart == "" ? "0" : intPart + fracPart, 10);
        mpq_class value(mantissa);
        // The mantissa is read without its point, so each fraction digit lowers the power of ten
        // by one: 1.25e3 becomes 125 with scale 3 - 2 = 1, or 1250.
        const long scale = long(exponent) - long(fracPart.size());
        mpz_class p;
        // The power function takes an unsigned exponent, so the sign of scale decides between
        // multiplying and dividing.
        mpz_ui_pow_ui(p.get_mpz_t(), 10, (unsigned long)std::labs(scale));
        if (scale >= 0)
            value *= mpq_class(p);
        else
            value /= mpq_class(p);
        value.canonicalize();
        // Negating a zero leaves plain zero in GMP, so a text such as -0 is expected to read as
        // zero without a sign.
        if (sign == 1) value = -value;
        Num expected(len);
        SetTruncated(value, len, expected.data());
        ASSERT_EQ(FromText(text.c_str(), len), expected.words())
            << "case " << c << " \"" << text << '"';
    }
}

}  // namespace
}  // namespace wexal::test
