// The result files: pi.dat (the digits of a run laid out for reading, or
// another file or standard output that a run is given) and pi.log (one
// CP932 line per finished run). Every line end written is CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace wexal {

// The layouts of the digits a run writes: kGrouped is pi.dat's (groups of
// ten, ten groups to a CRLF line, an empty line after every ten lines);
// kPlain is "3.", the digits and one "\n".
enum class DigitFormat { kGrouped, kPlain };

// Receives bytes in order, one chunk at a time; returning false stops the
// output.
using ByteSink = std::function<bool(std::string_view bytes)>;

// Lays out the decimal text of a result ("3.", the digits, "e0", as
// BigToText makes it) as the bytes of pi.dat and hands them to sink in
// chunks of about 1 MiB: groups of ten digits, ten groups to a line, an empty
// line after every ten lines. The text ends at its "e", at a line end or at
// its end. Returns false as soon as sink does.
bool FormatDigitsFile(std::string_view text, const ByteSink& sink);

// The decimal text of a result as "3.", its digits and one "\n", handed to
// sink in chunks of about 1 MiB. Returns false as soon as sink does.
bool FormatPlainDigits(std::string_view text, const ByteSink& sink);

// The digits of text cut after its last digit, as format says: in pi.dat's
// layout ending in that digit and one line end (FormatDigitsFile would keep
// the blank or line ends that follow a whole group, line or block), or as
// FormatPlainDigits.
bool FormatDigits(std::string_view text, DigitFormat format, const ByteSink& sink);

// The start of a result's decimal text up to the digits-th digit after the
// point (all of it when it holds fewer).
std::string_view DigitTextPrefix(std::string_view text, int64_t digits);

// The bytes of pi.dat for the decimal text of a result ("3.", the digits,
// "e0"), handed to consume piece by piece: FormatDigitsFile for a consumer
// that never refuses.
void LayOutDigitText(std::string_view text, const std::function<void(std::string_view)>& consume);

// Appends one line to pi.log (created if missing): digit count, elapsed
// hours, minutes and seconds, and dateText (which carries its own newline).
// Returns false, leaving pi.log as it was, when the line could not be added.
// A symlink pi.log is followed only when it and its target belong to the
// user running; pi.log must be a regular file.
bool AppendLogLine(int64_t digits, int hours, int minutes, int seconds, const std::string& dateText);

// Receives a text for the user that is neither a progress line nor a
// warning, such as that the run waits for another run of the directory.
using Notice = std::function<void(const std::string& text)>;

}  // namespace wexal
