// The SETTING operand of wexal-cli.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/Settings.h"

namespace wexal::cli {
namespace {

// Index k stands for a count of 2^(14+k), with K, M and G as powers of 1024, so all the spellings
// in a row must give its index: row 6 is 2^20 = 1048576 = 1M. The last row is 2^31, one more than
// a signed 32-bit integer can hold.
TEST(ParseSettingTest, EveryFormOfEverySetting) {
    struct Case {
        int index;
        const char* count;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {0, "16384", "16K", "16k"},        {1, "32768", "32K", "32k"},
        {2, "65536", "64K", "64k"},        {3, "131072", "128K", "128k"},
        {4, "262144", "256K", "256k"},     {5, "524288", "512K", "512k"},
        {6, "1048576", "1M", "1m"},        {7, "2097152", "2M", "2m"},
        {8, "4194304", "4M", "4m"},        {9, "8388608", "8M", "8m"},
        {10, "16777216", "16M", "16m"},    {11, "33554432", "32M", "32m"},
        {12, "67108864", "64M", "64m"},    {13, "134217728", "128M", "128m"},
        {14, "268435456", "256M", "256m"}, {15, "536870912", "512M", "512m"},
        {16, "1073741824", "1G", "1g"},    {17, "2147483648", "2G", "2g"},
    };
    for (const Case& c : cases) {
        // An index and a full count are both bare decimal text, told apart by value alone: 0 to 17
        // is an index, 16384 and up a count.
        EXPECT_EQ(ParseSetting(std::to_string(c.index)), c.index);
        EXPECT_EQ(ParseSetting(c.count), c.index) << c.count;
        EXPECT_EQ(ParseSetting(c.upper), c.index) << c.upper;
        EXPECT_EQ(ParseSetting(c.lower), c.index) << c.lower;
    }
}

// What matters is the product: 65536k is 65536 * 1024 = 67108864, index 12. A leading zero does
// not mean octal, so 012 is 12 and not 10, and 016 is 16 and not 14.
TEST(ParseSettingTest, OtherWaysOfWritingTheSameCount) {
    EXPECT_EQ(ParseSetting("1024K"), 6);
    EXPECT_EQ(ParseSetting("65536k"), 12);
    EXPECT_EQ(ParseSetting("00"), 0);
    EXPECT_EQ(ParseSetting("012"), 12);
    EXPECT_EQ(ParseSetting("016384"), 0);
    EXPECT_EQ(ParseSetting("131072K"), 13);
    EXPECT_EQ(ParseSetting("1024M"), 16);
    EXPECT_EQ(ParseSetting("1048576k"), 16);
    EXPECT_EQ(ParseSetting("016"), 16);
    EXPECT_EQ(ParseSetting("2048M"), 17);
    EXPECT_EQ(ParseSetting("2097152K"), 17);
}

TEST(ParseSettingTest, RejectsEverythingElse) {
    // Near misses: 18 is one past the last index, 16383 and 16385 lie on either side of the
    // smallest count, 96M is no power of two, and 4096 is one but too small. 4G is 2^32, which
    // would wrap to 0, a valid index, in 32 bits.
    const char* const texts[] = {
        "",           "18",         "-1",          "+1",
        " 1",         "1 ",         "16383",       "16385",
        "67108865",   "16KB",       "K",           "M",
        "k",          "4G",         "0K",          "0M",
        "12K",        "15K",        "96M",         "1.5M",
        "2.0M",       "16 K",       "0x10",        "１",
        "one",        "1e6",        "16KK",        "1073741825",
        "4096",       "8192",       "999999999",   "9999999999999999999999",
        "-16384",     "16384\n",    "G",           "0G",
        "1GB",        "1.0G",       "2147483649",  "1073741823",
        "4096M",      "9999999999", "9999999999G", "9999999999K",
        "8589934592", "16G",        "4294967296",  "3G",
    };
    for (const char* text : texts)
        EXPECT_EQ(ParseSetting(text), std::nullopt) << "'" << text << "'";
}

}  // namespace
}  // namespace wexal::cli
