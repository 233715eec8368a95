/*
 * Checks the texts made from times: elapsed seconds split into hours, minutes and seconds,
 * two-digit padding, and dates in local time. The first two are tested by argument alone, from
 * tables of cases. Dates also depend on the process-wide TZ variable, so their tests share a
 * fixture that pins the zone and later puts the old one back. A test may set TZ again, provided it
 * calls tzset before formatting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/RunClock.h"
#include "core/core.h"

namespace wexal {
namespace {

struct ElapsedCase {
    int seconds;
    int hours;
    const char* minutes;
    const char* secondsText;
};

class ElapsedTextTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTextTest, SplitsIntoHoursMinutesSeconds) {
    const ElapsedCase& c = GetParam();
    ElapsedTime t = ElapsedText(c.seconds);
    EXPECT_EQ(t.hours, c.hours);
    EXPECT_EQ(t.minutesText, c.minutes);
    EXPECT_EQ(t.secondsText, c.secondsText);
    // The numeric fields must agree with the texts; atoi reads decimal, so "09" gives 9.
    EXPECT_EQ(t.minutes, std::atoi(c.minutes));
    EXPECT_EQ(t.seconds, std::atoi(c.secondsText));
}

// 3725 is 1 * 3600 + 2 * 60 + 5, hence 1, "02", "05". 3599 and 3600 lie on either side of the
// carry into hours, and 35999999 is 9999 * 3600 + 3599: hours run on past 24 with no days part.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElapsedTextTest,
    ::testing::Values(ElapsedCase{3725, 1, "02", "05"}, ElapsedCase{0, 0, "00", "00"},
                      ElapsedCase{9, 0, "00", "09"}, ElapsedCase{65, 0, "01", "05"},
                      ElapsedCase{600, 0, "10", "00"}, ElapsedCase{3599, 0, "59", "59"},
                      ElapsedCase{3600, 1, "00", "00"}, ElapsedCase{35999999, 9999, "59", "59"}));

TEST(TwoDigitTextTest, PadsValuesBelowTen) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {{0, "00"},  {5, "05"},  {9, "09"},   {10, "10"},
                          {42, "42"}, {59, "59"}, {123, "123"}};
    for (const Case& c : cases)
        EXPECT_EQ(TwoDigitText(c.value), c.text) << c.value;
}

// Runs with the local time zone set to UTC, restoring the previous one.
class DateTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string, because the setenv below may invalidate the pointer from getenv.
        if (const char* tz = std::getenv("TZ")) previous_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            // An empty TZ is not the same as none, so a variable that was unset is removed again.
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> previous_;
};

TEST_F(DateTextTest, FormatsLocalTime) {
    // Expected texts from date(1): date -u -d @T '+%a %b %d %H:%M:%S %Y'.
    struct Case {
        std::time_t t;
        const char* text;
    };
    const Case cases[] = {
        {945162303, "Tue Dec 14 09:05:03 1999\n"},  {944438399, "Sun Dec 05 23:59:59 1999\n"},
        {0, "Thu Jan 01 00:00:00 1970\n"},          {1709210096, "Thu Feb 29 12:34:56 2024\n"},
        {2147483647, "Tue Jan 19 03:14:07 2038\n"}, {1000000000, "Sun Sep 09 01:46:40 2001\n"},
    };
    for (const Case& c : cases) {
        std::string text = DateText(c.t);
        EXPECT_EQ(text, c.text) << c.t;
        EXPECT_EQ(text.size(), 25u) << c.t;
    }
}

TEST_F(DateTextTest, FollowsTheTimeZone) {
    // POSIX zone strings count west of UTC as positive, so JST-9 is nine hours east: 09:05:03
    // becomes 18:05:03.
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(DateText(945162303), "Tue Dec 14 18:05:03 1999\n");
}

// The ISO 8601 times of the reports: milliseconds, and the zone's offset
// whole, its seconds included, for zones east and west of UTC.
TEST_F(DateTextTest, IsoTimeWithTheWholeOffset) {
    // 2026-12-16T10:20:30.456Z.
    const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797416430456));
    struct Case {
        const char* tz;
        const char* text;
    };
    // With ABC-5:30:45 the clock shows 10:20:30 + 5:30:45 = 15:51:15. In the last case the minus
    // sign has to survive although hours and minutes are both zero.
    const Case cases[] = {
        {"UTC", "2026-12-16T10:20:30.456+00:00"},
        {"JST-9", "2026-12-16T19:20:30.456+09:00"},
        {"XYZ+3:30", "2026-12-16T06:50:30.456-03:30"},
        {"ABC-5:30:45", "2026-12-16T15:51:15.456+05:30:45"},
        {"ABC+5:30:45", "2026-12-16T04:49:45.456-05:30:45"},
        {"ABC+0:00:07", "2026-12-16T10:20:23.456-00:00:07"},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(detail::IsoLocalTimeText(t), c.text) << c.tz;
    }
}

}  // namespace
}  // namespace wexal
