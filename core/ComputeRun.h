// What a compute run needs from its caller: the progress sink that is its
// only way to the user, the machine's memory, the digit settings and the
// hooks through which tests disturb it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bignum/BigWord.h"

namespace wexal {

class FftTables;

// The run's only way to the user. Texts are UTF-8.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // Empties the text area.
    virtual void ResetLines() = 0;
    // Appends text as the last line.
    virtual void AddLine(const std::string& text) = 0;
    // A modal warning titled "円周率"; returns when it is closed.
    virtual void Warn(const std::string& text) = 0;
    // A modal message without icon titled "円周率"; returns when it is closed.
    virtual void Notify(const std::string& text) = 0;
    // The run has done done of its steps steps: 0 when the computation
    // starts, 1 after the initial step, 1 + k after loop k, and all of them
    // (the loops announced in the header plus two) at the end of a run that
    // succeeded, just before its last message. For a progress bar; the
    // default ignores it.
    virtual void Advance(int done, int steps) {
        (void)done;
        (void)steps;
    }
    // The run is about to write its digits to standard output (a filter):
    // a sink that draws on the terminal stops drawing. The default does
    // nothing.
    virtual void BeforeStandardOutput() {}
    // The run holds the directory's lock and writes its files: from here it
    // runs to its end and can no longer be stopped. The default does nothing.
    virtual void FilePhaseBegins() {}
    // A notice that is no progress line, such as that the run waits for
    // another run of the directory: a line of the text area unless the
    // sink shows notices elsewhere.
    virtual void Note(const std::string& text) { AddLine(text); }
};

// A sink that shows nothing: for runs whose callers report by themselves.
class SilentSink : public ProgressSink {
  public:
    void ResetLines() override {}
    void AddLine(const std::string&) override {}
    void Warn(const std::string&) override {}
    void Notify(const std::string&) override {}
};

// Total and available physical memory in bytes.
struct MemoryStatus {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
};

// Where the run learns the machine's memory; tests put it at any figure.
using MemorySource = std::function<MemoryStatus()>;

// The machine's memory from /proc/meminfo (MemTotal, MemAvailable), capped by
// the memory limit of the process's cgroup when it has one.
MemoryStatus SystemMemoryStatus();

// Number of digit settings, 0..17: what compute, stress and the window
// offer. kiroku.dat keeps a line for the first kDigitSettings (13) of them
// only; the best times of the others live in kiroku.json alone.
inline constexpr int kSettingCount = 18;

// Radix digits 2^(12 + index) after the point of the result of digit
// setting index (0..17): at most 2^29. A run works on numbers of len = that
// + 2 digits, with full-length transforms of nfft = that many doubles; an
// int holds len, nfft + 4 and 2 nfft, but not 4 nfft.
inline constexpr int SettingRadixDigits(int index) {
    return 1 << (12 + index);
}
// Decimal digits after the point, 4 per radix digit, of digit setting index
// (0..17), counted in 64 bits: four times a transform length of 2^29
// doubles is 2^31, one beyond an int.
inline constexpr int64_t SettingDecimalDigits(int index) {
    return 4 * int64_t{SettingRadixDigits(index)};
}
// The fixed memory estimate of a run in bytes, 41 len + 466 (len the radix
// digits + 2), as the header's memory line shows it.
inline constexpr int64_t SettingMemoryEstimate(int index) {
    return 41 * (int64_t{SettingRadixDigits(index)} + 2) + 466;
}

// The bytes a run of digit setting index (0..17) really takes: every buffer
// of the computation, the decimal text of the result and a chunk of pi.dat's
// bytes. The run refuses to start unless the available memory plus 20 MiB
// exceeds it.
int64_t SettingMemoryNeeded(int index);

// The figure of the header's memory line for setting index: the fixed
// estimate for settings 0..12, whose line stays as it always was, and the
// real total (SettingMemoryNeeded) for the longer ones, which the estimate
// would understate by gigabytes.
int64_t SettingMemoryShown(int index);

// Overwrites the last two radix digits of the result x, digits d - 1 and d
// after the point (digits len - 3 and len - 2, d = len - 2 the setting's radix
// digits), with the true digits of pi at decimal places 4d - 7 .. 4d of
// digit setting index (0..17): the places that the last Newton steps leave
// uncertain.
void FixLastDigits(int len, int index, BigWord* x);

// Ways for a test to disturb a run from outside. Both are optional.
struct ComputeHooks {
    // Asked before each buffer is allocated, with the buffer's name ("fftIndex",
    // "fftTable", "aSq", ... "fftArray3", "text"); true makes that allocation
    // fail as if the memory were exhausted.
    std::function<bool(const std::string& buffer)> refuseAllocation;
    // Called after each buffer is allocated, with its name and its bytes.
    std::function<void(const std::string& buffer, size_t bytes)> allocated;
    // Called after the arithmetic of each iteration (1, 2, ...), before its
    // convergence test, with the working length and the numbers delta and
    // tSum, which it may change.
    std::function<void(int iteration, int len, BigWord* delta, BigWord* tSum)> afterIteration;
    // Called with the decimal text of the result ("3.", the digits, "e0"),
    // zero-ended, before it is laid out into pi.dat; it may change it.
    std::function<void(char* text)> alterText;
    // Called in the file phase once all of pi.dat's bytes are in the run's
    // temporary file, before it is put in place; the run holds the
    // directory's lock meanwhile.
    std::function<void()> beforeCommit;
    // Called after each iteration's arithmetic with the working length and
    // the four numbers aSq, bSq, tSum and delta, to look at.
    std::function<void(int iteration, int len, const BigWord* const numbers[4])> observeNumbers;
    // Called with every backward-transformed product array (nfft + 2
    // doubles) just before its coefficients are rounded, which it may change.
    std::function<void(int nfft, double* D)> beforeGather;
    // Called once the run's transform tables are set up, before the first
    // product, with the tables and the longest transform length: tests grow
    // them and plant a fault in the twiddles there (a broken transform).
    std::function<void(FftTables& tables, int nfft)> alterTables;
    // When above 0, the products of longer transforms than this are checked
    // (ProductContext::largestWholeNfft), and when set, those farther from
    // the integers than wholeDistanceLimit are taken again in parts (a
    // negative limit: all of them): tests check a whole run's products at
    // short lengths.
    int largestWholeNfft = 0;
    std::optional<double> wholeDistanceLimit;
    // When above 0, the exponent from which the run rescales its numbers
    // (kRescaleExponent, 2): tests lower it to 1 to rescale short runs.
    int rescaleExponent = 0;
    // When set, every product runs each of its stages as a pass of its own
    // (FftWorkspace::fuseProducts off), which gives the same numbers:
    // benchmarks measure a run beside the fused one.
    bool productsApart = false;
    // When set as well, every long transform runs each of its long stages as
    // a pass of its own (FftWorkspace::columnWidth -1), the schedule before
    // the transforms in two passes, which gives the same numbers too.
    bool stagePasses = false;
    // When set, the three product arrays take the doubles of products of
    // half the run's longest transforms (ProductContext::arrayDoubles): the
    // products of the longest ones come from the half products, with the
    // same numbers. Tests compare whole runs both ways; only the lengths
    // whose products are not checked can run so.
    bool halfArrays = false;
};

}  // namespace wexal
