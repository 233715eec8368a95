// Time texts of the progress lines, the log and the records view.
#include <cstdio>
#include <ctime>

#include "core/core.h"

namespace wexal {

ElapsedTime ElapsedText(int elapsedSeconds) {
    ElapsedTime t;
    // For 3725 seconds, hours is 1, the remainder 125 gives 2 minutes and 5 seconds, and the texts
    // become "02" and "05".
    t.hours = elapsedSeconds / 3600;
    t.minutes = elapsedSeconds % 3600 / 60;
    t.seconds = elapsedSeconds % 3600 % 60;
    t.minutesText = TwoDigitText(t.minutes);
    t.secondsText = TwoDigitText(t.seconds);
    return t;
}

std::string TwoDigitText(int value) {
    std::string text = std::to_string(value);
    // At most one zero is added: 5 gives "05", while 10 and above keep their own digits, so 123
    // stays three characters long.
    if (value < 10) text.insert(0, 1, '0');
    return text;
}

std::string DateText(std::time_t t) {
    static const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    // Both fields index the name tables below, so a value outside them ends in the empty text
    // instead of a read past an array.
    if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) return {};
    char text[64];
    // tm_year counts from 1900 and is widened before the addition, so a very late year cannot
    // overflow int.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4lld\n", kWeekdays[local.tm_wday],
                  kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(local.tm_year) + 1900);
    return text;
}

}  // namespace wexal
