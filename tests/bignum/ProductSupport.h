// Shared pieces of the product tests: a transform workspace with guard
// words, FftArrays with guards, and the exact product that a transform
// product must give.
#pragma once

#include <gmpxx.h>

#include <vector>

#include "bignum/bignum.h"
#include "fft/fft.h"
#include "tests/reference/BigReference.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/TestSupport.h"

namespace wexal::test {

// A double array of size elements between guard values.
class Doubles : public GuardedBuffer<double> {
  public:
    explicit Doubles(size_t size) : GuardedBuffer<double>(size, -123456.75) {}
};

// Transform tables for transforms of up to maxNfft doubles, and a product
// context over them (one thread, scalar kernels unless changed).
struct Workspace {
    explicit Workspace(int maxNfft, ThreadTeam* team = nullptr,
                       KernelLevel kernel = KernelLevel::kScalar)
        : index(size_t(FftTables::ScratchItch(maxNfft)), 0),
          table(size_t(FftTables::TableItch(maxNfft) + 4)),
          tables(maxNfft, index.data(), table.data()) {
        ctx.fft = FftWorkspace{&tables, team, kernel};
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    const FftWorkspace& fft() const { return ctx.fft; }
    // The context with its FftArrays set to D1, D2, D3.
    ProductContext& Context(double* D1, double* D2 = nullptr, double* D3 = nullptr) {
        ctx.fftArray1 = D1;
        ctx.fftArray2 = D2;
        ctx.fftArray3 = D3;
        return ctx;
    }
    std::vector<int32_t> index;
    std::vector<double> table;
    FftTables tables;
    ProductContext ctx;
};

// The part of x that a product takes: digits first .. first + count - 1
// (clipped to len), with the exponent of digit first and that digit.
struct Part {
    mpq_class value;
    int32_t leadExponent = 0;
    int32_t lead = 0;
};
Part TakePart(const BigWord* x, int len, int first, int count);

// The results a transform product of two parts may give at len digits and
// transform length nfft: the exact product rounded to nearest on the grid
// that the leading digits fix (L = min(len, nfft + F + 1) places, F = 1 when
// the leading digits' product needs two places), then truncated to len
// digits if a carry out of the top added a place. The gather rounds from a
// weighted sum of the next few coefficients offset by half a unit of the
// place below, so within 1e-4 of a tie either neighbour is accepted.
std::vector<WordVector> ExpectedProducts(const Part& a, const Part& b, int len, int nfft);

// A team of size threads (1 to 16, more than the machine may have), started
// on first use and kept for the whole test program.
ThreadTeam* SharedTeam(int size);

}  // namespace wexal::test
