// Texts of elapsed times and dates, for the progress lines and pi.log.
#pragma once

#include <ctime>
#include <string>

namespace wexal {

// An elapsed time split for display: hours as a number, minutes and seconds
// both as numbers and as their two-character texts.
struct ElapsedTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    std::string minutesText;
    std::string secondsText;
};

// Splits e whole seconds into hours, minutes (00..59) and seconds (00..59).
ElapsedTime ElapsedText(int elapsedSeconds);

// The decimal digits of value, with a "0" in front when value is below 10.
std::string TwoDigitText(int value);

// Local time of t as "Www Mmm DD hh:mm:ss YYYY\n" (25 characters, English
// names, day with a leading zero); an empty string if t has no local time.
std::string DateText(std::time_t t);

}  // namespace wexal
