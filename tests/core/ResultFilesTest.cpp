#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "tests/core/CoreFiles.h"
#include "tests/core/CoreTestUtil.h"
#include "tests/support/TestSupport.h"

namespace wexal {
namespace {

using test::ReadFileBytes;
using test::ScopedWorkDir;
using test::WriteFileBytes;

// Text after the last CR LF is not returned as a line but fails the test: "a\r\nb" gives {"a"}
// with start at 3 and a size of 4. A lone CR or LF does not split and stays inside its line.
std::vector<std::string> SplitCrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "text after the last line end";
    return lines;
}

TEST(ResultFilesTest, PiDatOfSettingZeroFromTheTrueDigits) {
    ScopedWorkDir dir;
    const std::string digits = test::PiDigits(16384);
    ASSERT_EQ(digits.substr(0, 14), "14159265358979");
    ASSERT_EQ(digits.substr(digits.size() - 8), "35838758");

    const std::string text = "3." + digits + "e0";
    ASSERT_TRUE(test::WriteDigitsFile(text));

    const std::string piDat = ReadFileBytes("pi.dat");
    EXPECT_EQ(piDat, test::ExpectedPiDat(digits));
    EXPECT_EQ(test::Listing(), std::set<std::string>{"pi.dat"});

    const std::vector<std::string> lines = SplitCrLfLines(piDat);
    ASSERT_EQ(lines.size(), 182u);
    EXPECT_EQ(lines[0], "3.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 32), "1415926535 8979323846 2643383279");
    int digitLines = 0;
    for (size_t k = 2; k < lines.size(); ++k) {
        if (lines[k].empty()) continue;
        ++digitLines;
        EXPECT_NE(lines[k].back(), ' ') << "line " << k;
        if (k + 1 < lines.size()) {
            EXPECT_EQ(lines[k].size(), 109u) << "line " << k;
        }
        // An empty line after every tenth digit line, except the last line.
        bool emptyFollows = k + 1 < lines.size() && lines[k + 1].empty();
        EXPECT_EQ(emptyFollows, digitLines % 10 == 0) << "line " << k;
    }
    EXPECT_EQ(digitLines, 164);
    EXPECT_EQ(lines.back(), digits.substr(16300, 10) + " " + digits.substr(16310, 10) + " " +
                                digits.substr(16320, 10) + " " + digits.substr(16330, 10) + " " +
                                digits.substr(16340, 10) + " " + digits.substr(16350, 10) + " " +
                                digits.substr(16360, 10) + " " + digits.substr(16370, 10) +
                                " 8758");
    EXPECT_EQ(piDat.substr(piDat.size() - 6), "8758\r\n");
}

// The bytes that FormatDigitsFile hands over, joined, and the chunk sizes.
struct Formatted {
    bool ok = false;
    std::string bytes;
    std::vector<size_t> chunks;
};

// The sink copies the chunk at once, so nothing here depends on how long the view stays valid, and
// returns true to ask for more.
Formatted Format(std::string_view text) {
    Formatted f;
    f.ok = FormatDigitsFile(text, [&](std::string_view chunk) {
        f.bytes.append(chunk);
        f.chunks.push_back(chunk.size());
        return true;
    });
    return f;
}

// The character machine on small texts; the expected bytes are written out
// by hand.
struct LayoutCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    std::string text;
    std::string piDat;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failure would print the whole structure.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class DigitLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// In memory, and as the file that WriteDigitsFile leaves.
TEST_P(DigitLayoutTest, LaysOutTheText) {
    Formatted f = Format(GetParam().text);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.bytes, GetParam().piDat);
    ScopedWorkDir dir;
    EXPECT_TRUE(test::WriteDigitsFile(GetParam().text));
    EXPECT_EQ(ReadFileBytes("pi.dat"), GetParam().piDat);
    EXPECT_EQ(test::Listing(), std::set<std::string>{"pi.dat"});
}

// Since 7 and 10 share no factor, ten digits in a row are all different: the groups read
// 3074185296, and a digit lost or swapped within one shows.
std::string Digits(int count) {
    std::string s;
    for (int k = 0; k < count; ++k)
        s += static_cast<char>('0' + (k * 7 + 3) % 10);
    return s;
}

// Puts a space between groups but none after the last, so 100 digits give 109 characters. The
// space that ends "ExactlyOneGroup" is therefore written by hand in that case.
std::string Spaced(const std::string& line) {
    std::string out;
    for (size_t k = 0; k < line.size(); k += 10) {
        if (k) out += ' ';
        out += line.substr(k, 10);
    }
    return out;
}

// The separator is written as soon as a group, line or block is full, before it is known whether
// digits follow. That is why ten digits leave a space at the end of the line, and why
// "ExactlyOneBlock" ends with two more line ends: one for the empty line after the tenth line, one
// for the "e".
std::vector<LayoutCase> LayoutCases() {
    const std::string d100 = Digits(100);
    std::string d1000;
    std::string block;
    for (int k = 0; k < 10; ++k) {
        d1000 += d100;
        block += Spaced(d100) + "\r\n";
    }
    return {
        {"Short", "3.1415e0\r\n", "3.\r\n\r\n1415\r\n"},
        {"OneGroupAndOne", "3.14159265358e0\r\n", "3.\r\n\r\n1415926535 8\r\n"},
        {"ExactlyOneGroup", "3.1415926535e0\r\n", "3.\r\n\r\n1415926535 \r\n"},
        // A full line is ended by the machine, the "e" adds one more line end.
        {"ExactlyOneLine", "3." + d100 + "e0\r\n", "3.\r\n\r\n" + Spaced(d100) + "\r\n\r\n"},
        {"ExactlyOneBlock", "3." + d1000 + "e0\r\n", "3.\r\n\r\n" + block + "\r\n\r\n"},
        {"BlockAndMore", "3." + d1000 + "12e0\r\n", "3.\r\n\r\n" + block + "\r\n12\r\n"},
        {"OtherCharacterRestartsGrouping", "3.123456789x12345678901e0\r\n",
         "3.\r\n\r\n123456789x\r\n\r\n1234567890 1\r\n"},
        {"NothingAfterTheE", "3.14e5\r\n3.14\r\n", "3.\r\n\r\n14\r\n"},
        // Without an "e", a line end or the end of the text ends it.
        {"NoExponent", "3.1415\r\n", "3.\r\n\r\n1415\r\n"},
        {"NoExponentLfOnly", "3.1415\n", "3.\r\n\r\n1415\r\n"},
        {"NoExponentNoLineEnd", "3.1415", "3.\r\n\r\n1415\r\n"},
        {"Empty", "", "\r\n"},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, DigitLayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// A text longer than one chunk, with and without its exponent: the chunks
// join to the whole layout, none is much above 1 MiB, and the file holds the
// same bytes.
TEST(ResultFilesTest, LongTextInChunks) {
    std::string digits;
    for (int k = 0; k < 2500003; ++k)
        digits += static_cast<char>('0' + (k * 13 + k / 7) % 10);
    const std::string expected = test::ExpectedPiDat(digits);
    for (const char* ending : {"e0\r\n", ""}) {
        const std::string text = "3." + digits + ending;
        Formatted f = Format(text);
        EXPECT_TRUE(f.ok);
        EXPECT_TRUE(f.bytes == expected) << "ending " << ending;
        EXPECT_GE(f.chunks.size(), 3u);
        for (size_t size : f.chunks)
            EXPECT_LE(size, (size_t{1} << 20) + 8);
        ScopedWorkDir dir;
        ASSERT_TRUE(test::WriteDigitsFile(text));
        EXPECT_TRUE(ReadFileBytes("pi.dat") == expected) << "ending " << ending;
        EXPECT_EQ(test::Listing(), std::set<std::string>{"pi.dat"});
    }
}

// A sink that refuses ends the output at once; WriteDigitsFile's own sink
// refuses when a write fails, and pi.dat then stays as it was.
TEST(ResultFilesTest, RefusingSinkStopsTheOutput) {
    int calls = 0;
    // Three million digits need several chunks, so a single call proves that the refusal, and not
    // the end of the text, stopped the output.
    EXPECT_FALSE(FormatDigitsFile("3." + std::string(3000000, '1') + "e0", [&](std::string_view) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

TEST(ResultFilesTest, SecondRunReplacesPiDat) {
    ScopedWorkDir dir;
    const std::string digits = test::PiDigits(16384);
    WriteFileBytes("pi.dat", std::string(300000, 'x'));
    ASSERT_TRUE(test::WriteDigitsFile("3.9999999999e0"));
    ASSERT_TRUE(test::WriteDigitsFile("3." + digits + "e0"));
    EXPECT_EQ(ReadFileBytes("pi.dat"), test::ExpectedPiDat(digits));
    EXPECT_EQ(test::Listing(), std::set<std::string>{"pi.dat"});
}

// CP932 bytes of the Japanese words of the log line.
const std::string kKetaWo = "\x8c\x85\x82\xf0";  // 桁を
const std::string kJikan = "\x8e\x9e\x8a\xd4";   // 時間
const std::string kFun = "\x95\xaa";             // 分
const std::string kByou = "\x95\x62";            // 秒
const std::string kDeKeisan =                    // で計算しました。日時
    "\x82\xc5\x8c\x76\x8e\x5a\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\x93\xfa\x8e\x9e";

// The fields come already padded, which keeps the expected widths visible in the tests: digits to
// 8 and hours to 2 with spaces, minutes and seconds to 2 with zeros.
std::string LogLine(const std::string& digits, const std::string& hours, const std::string& min,
                    const std::string& sec, const std::string& date) {
    return digits + kKetaWo + hours + kJikan + " " + min + kFun + " " + sec + kByou + kDeKeisan +
           " " + date + "\r\n";
}

// The start of a text up to a digit count, counted in 64 bits: a count
// beyond 2^32 keeps the whole text (a count cut to 32 bits would keep 3).
TEST(ResultFilesTest, DigitTextPrefixCounts) {
    const std::string text = "3.1415926535e0";
    struct Case {
        int64_t digits;
        const char* prefix;
    };
    // The count is of digits after "3.", so 0 still keeps the point. 2^31 is the first count that
    // a signed 32-bit number cannot hold.
    for (const Case& c :
         {Case{0, "3."}, Case{1, "3.1"}, Case{10, "3.1415926535"}, Case{1000, "3.1415926535e0"},
          Case{(int64_t{1} << 32) + 3, "3.1415926535e0"},
          Case{int64_t{1} << 31, "3.1415926535e0"}}) {
        EXPECT_EQ(DigitTextPrefix(text, c.digits), c.prefix) << c.digits;
    }
}

TEST(LogFileTest, TwoRunsLeaveTwoLinesOlderFirst) {
    ScopedWorkDir dir;
    // The date is passed with a line feed at its end, as ctime gives it; the log line must end in
    // one CR LF without that extra line feed.
    ASSERT_TRUE(AppendLogLine(16384, 0, 0, 9, "Tue Dec 14 09:05:03 1999\n"));
    ASSERT_TRUE(AppendLogLine(32768, 0, 10, 0, "Wed Dec 15 10:00:00 1999\n"));
    EXPECT_EQ(ReadFileBytes("pi.log"),
              LogLine("   16384", " 0", "00", "09", "Tue Dec 14 09:05:03 1999") +
                  LogLine("   32768", " 0", "10", "00", "Wed Dec 15 10:00:00 1999"));
}

TEST(LogFileTest, FieldWidths) {
    struct Case {
        int64_t digits;
        int hours, minutes, seconds;
        std::string line;
    };
    const std::string date = "Sun Dec 05 23:59:59 1999";
    const Case cases[] = {
        {16384, 0, 1, 5, LogLine("   16384", " 0", "01", "05", date)},
        {67108864, 12, 59, 10, LogLine("67108864", "12", "59", "10", date)},
        {1048576, 9, 9, 59, LogLine(" 1048576", " 9", "09", "59", date)},
        {262144, 123, 0, 0, LogLine("  262144", "123", "00", "00", date)},
        // The longer settings widen the field, in the same form.
        {134217728, 0, 1, 1, LogLine("134217728", " 0", "01", "01", date)},
        {1073741824, 0, 7, 1, LogLine("1073741824", " 0", "07", "01", date)},
        // 2^31 digits, one beyond an int.
        {int64_t{1} << 31, 0, 15, 0, LogLine("2147483648", " 0", "15", "00", date)},
    };
    for (const Case& c : cases) {
        ScopedWorkDir dir;
        ASSERT_TRUE(AppendLogLine(c.digits, c.hours, c.minutes, c.seconds, date + "\n"));
        EXPECT_EQ(ReadFileBytes("pi.log"), c.line) << c.digits;
    }
}

// The log is not parsed or rewritten: a line in a foreign form stays byte for byte, and the new
// one follows it.
TEST(LogFileTest, AppendsToAnExistingLog) {
    ScopedWorkDir dir;
    const std::string old = "older line from another program\r\n";
    WriteFileBytes("pi.log", old);
    ASSERT_TRUE(AppendLogLine(16384, 0, 0, 9, "Tue Dec 14 09:05:03 1999\n"));
    EXPECT_EQ(ReadFileBytes("pi.log"),
              old + LogLine("   16384", " 0", "00", "09", "Tue Dec 14 09:05:03 1999"));
}

}  // namespace
}  // namespace wexal
