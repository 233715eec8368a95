// The status line of a working run in a terminal.
#include "cli/TerminalStatus.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace wexal::cli {

namespace {

// Back to the line's start, and the line cleared to its end.
constexpr const char* kErase = "\r\033[K";

// The terminal's width in columns; 80 when it does not say.
int TerminalColumns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// The length of the UTF-8 sequence that starts with byte c (1 for a stray
// byte), and the columns of the code point it holds.
int CodePointColumns(uint32_t cp) {
    if (cp < 0x1100) return 1;
    // Half-width katakana and the half-width forms take one column.
    if (cp >= 0xFF61 && cp <= 0xFFDC) return 1;
    if ((cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
        (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
        (cp >= 0x20000 && cp <= 0x3FFFD)) {
        return 2;
    }
    return 1;
}

// The next code point of text at k, k moved past it.
uint32_t NextCodePoint(const std::string& text, size_t& k) {
    const auto c = static_cast<unsigned char>(text[k]);
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (k + static_cast<size_t>(length) > text.size()) length = 1;
    uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (int j = 1; j < length; ++j)
        cp = (cp << 6) | (static_cast<unsigned char>(text[k + static_cast<size_t>(j)]) & 0x3F);
    k += static_cast<size_t>(length);
    return cp;
}

// text cut to at most columns columns, at a character's end.
std::string Fitted(const std::string& text, int columns) {
    int used = 0;
    size_t k = 0;
    while (k < text.size()) {
        size_t next = k;
        const int width = CodePointColumns(NextCodePoint(text, next));
        if (used + width > columns) break;
        used += width;
        k = next;
    }
    return text.substr(0, k);
}

}  // namespace

bool WantsStatusLine(bool json, bool quiet) {
    if (json || quiet || ::isatty(STDERR_FILENO) != 1) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

int DisplayColumns(const std::string& text) {
    int columns = 0;
    for (size_t k = 0; k < text.size();)
        columns += CodePointColumns(NextCodePoint(text, k));
    return columns;
}

TerminalStatus::TerminalStatus(bool enabled) : enabled_(enabled) {
    if (enabled_) ticker_ = std::thread([this] { Tick(); });
}

TerminalStatus::~TerminalStatus() {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        EraseLocked();
    }
    wake_.notify_all();
    ticker_.join();
}

void TerminalStatus::Advance(int done, int steps, std::optional<int64_t> bestMs) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (done == 0) {
        start_ = std::chrono::steady_clock::now();
        estimate_ = RunEstimate(bestMs);
        active_ = true;
    }
    if (!active_) return;
    estimate_.Advance(done, steps, ElapsedLocked());
    if (done >= steps) {
        // The run's end: the line goes, and stays gone until the next run.
        active_ = false;
        EraseLocked();
        return;
    }
    DrawLocked();
}

void TerminalStatus::SetLoop(long loop) {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_ = loop;
}

void TerminalStatus::Print(std::FILE* stream, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasShown = shown_;
    EraseLocked();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    if (wasShown && active_) DrawLocked();
}

void TerminalStatus::Erase() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    EraseLocked();
}

void TerminalStatus::Tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
        wake_.wait_for(lock, std::chrono::seconds(1));
        if (!ending_ && active_) DrawLocked();
    }
}

int64_t TerminalStatus::ElapsedLocked() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

void TerminalStatus::DrawLocked() {
    if (!enabled_) return;
    const int64_t now = ElapsedLocked();
    const std::string text =
        RunStatusText(estimate_.done(), estimate_.steps(), now, estimate_.LeftAt(now), loop_);
    // One column short of the width, so that the terminal never wraps.
    const std::string line = kErase + Fitted(text, TerminalColumns() - 1);
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void TerminalStatus::EraseLocked() {
    if (!shown_) return;
    std::fflush(stdout);
    std::fputs(kErase, stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace wexal::cli
