// The digit files of the reference programs: an integer's decimal text
// written as "3." and its other digits, then a line end.
#pragma once

#include <cstdio>
#include <cstring>

namespace wexal::peer {

// Writes text (the digits of floor(pi 10^d)) to path as "3.ddd...\n";
// returns the program's exit status, 0 or 1 after a message on stderr.
inline int WritePiDigits(const char* program, const char* path, const char* text) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s\n", program, path);
        return 1;
    }
    const size_t length = std::strlen(text);
    bool ok = length >= 1 && std::fputc(text[0], file) != EOF && std::fputc('.', file) != EOF &&
              std::fwrite(text + 1, 1, length - 1, file) == length - 1 &&
              std::fputc('\n', file) != EOF;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path);
        return 1;
    }
    return 0;
}

}  // namespace wexal::peer
