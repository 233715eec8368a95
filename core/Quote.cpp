// Quoting an argument or a file name for a message on the terminal.
#include "core/Quote.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace wexal {

namespace {

// The length of the well-formed UTF-8 sequence at the start of s that
// encodes a printable character (not a C1 control), or 0.
size_t PrintableSequence(std::string_view s) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(0);
    if (lead >= 0x20 && lead < 0x7f) return 1;
    size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                    : lead >= 0xe0 && lead <= 0xef ? 3
                    : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                   : 0;
    if (length == 0 || s.size() < length) return 0;
    uint32_t code = lead & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3f);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
        (code >= 0x80 && code <= 0x9f)) {
        return 0;
    }
    return length;
}

std::string Escaped(uint8_t byte) {
    switch (byte) {
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        case 0x1b:
            return "\\e";
        case '\\':
            return "\\\\";
        default:
            break;
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

}  // namespace

std::string QuotedText(std::string_view arg, int most) {
    std::string out = "'";
    int characters = 0;
    while (!arg.empty() && (most <= 0 || characters < most)) {
        size_t take = arg.front() == '\\' ? 0 : PrintableSequence(arg);
        if (take == 0) {
            out += Escaped(static_cast<uint8_t>(arg.front()));
            take = 1;
        } else {
            out.append(arg.substr(0, take));
        }
        arg.remove_prefix(take);
        ++characters;
    }
    out += arg.empty() ? "'" : "'...";
    return out;
}

std::string PrintableName(std::string_view name) {
    for (size_t k = 0; k < name.size();) {
        const size_t take = PrintableSequence(name.substr(k));
        if (take == 0) return QuotedText(name, 0);
        k += take;
    }
    return std::string(name);
}

}  // namespace wexal
