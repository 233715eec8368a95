// The SETTING operand of wexal-cli.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/Settings.h"

namespace wexal::cli {
namespace {

TEST(ParseSettingTest, EveryFormOfEverySetting) {
    struct Case {
        int index;
        const char* count;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {0, "16384", "16K", "16k"},     {1, "32768", "32K", "32k"},
        {2, "65536", "64K", "64k"},     {3, "131072", "128K", "128k"},
        {4, "262144", "256K", "256k"},  {5, "524288", "512K", "512k"},
        {6, "1048576", "1M", "1m"},     {7, "2097152", "2M", "2m"},
        {8, "4194304", "4M", "4m"},     {9, "8388608", "8M", "8m"},
        {10, "16777216", "16M", "16m"}, {11, "33554432", "32M", "32m"},
        {12, "67108864", "64M", "64m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSetting(std::to_string(c.index)), c.index);
        EXPECT_EQ(ParseSetting(c.count), c.index) << c.count;
        EXPECT_EQ(ParseSetting(c.upper), c.index) << c.upper;
        EXPECT_EQ(ParseSetting(c.lower), c.index) << c.lower;
    }
}

TEST(ParseSettingTest, OtherWaysOfWritingTheSameCount) {
    EXPECT_EQ(ParseSetting("1024K"), 6);
    EXPECT_EQ(ParseSetting("65536k"), 12);
    EXPECT_EQ(ParseSetting("00"), 0);
    EXPECT_EQ(ParseSetting("012"), 12);
    EXPECT_EQ(ParseSetting("016384"), 0);
}

TEST(ParseSettingTest, RejectsEverythingElse) {
    const char* const texts[] = {
        "",         "13",      "-1",        "+1",
        " 1",       "1 ",      "16383",     "16385",
        "67108865", "16KB",    "K",         "M",
        "k",        "1G",      "0K",        "0M",
        "12K",      "15K",     "128M",      "1.5M",
        "2.0M",     "16 K",    "0x10",      "１",
        "one",      "1e6",     "16KK",      "134217728",
        "4096",     "8192",    "999999999", "9999999999999999999999",
        "-16384",   "16384\n",
    };
    for (const char* text : texts)
        EXPECT_EQ(ParseSetting(text), std::nullopt) << "'" << text << "'";
}

}  // namespace
}  // namespace wexal::cli
