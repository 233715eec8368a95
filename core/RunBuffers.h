// The buffers of a compute run: the transform tables, the six numbers and
// the three product arrays, allocated up front so that a run that starts
// also has the memory to end, and released with the object.
//
// What each holds and when (bytes at setting 16, nfft = 2^28; a loop is
// GaussLegendre.cpp's Iteration: (1) delta = (aSq + bSq)/2 and scratch =
// aSq - bSq, (2) aSq = aSq bSq, (3) bSq = delta, v = v/2, (4) bSq =
// sqrt(aSq) from bSq and v, (5) aSq, delta, bSq and tSum from delta and bSq):
//
//   fftIndex      46 KiB  bit-reversal scratch of every transform
//   fftTable     4.0 MiB  twiddles and split table: short low tables and
//                         the steps that give the long lengths' roots
//                         (FftTables.h; whole-length tables took 1 GiB)
//   aSq, bSq     512 MiB  each  the squares; aSq the product and the root's
//                         x from (2) to (4); bSq b's operand of (2), spent
//                         by it (BigMulConsumingB), then s of the root
//   tSum         512 MiB  the sum, read and written at (5) only
//   delta        512 MiB  the mean from (1) to (5), then the difference;
//                         the initial step's constants and the final
//                         reciprocal's work number and product's scratch
//   spare        256 MiB  v = 1/sqrt(aSq bSq), kept from loop to loop, at
//                         ReciprocalDigits (nfft/2 + 2) digits: no step works
//                         it longer
//   scratch      512 MiB  (1) aSq - bSq, whose exponent alone is read; (2)
//                         the head product; (4) u, the residuals, at full
//                         length
//   fftArray1..3   2 GiB  each  (2) head(a), head(b) and the cross products'
//                         spectrum at once, then the checked cross product
//                         in fftArray1's words (in parts: fftArray3's, then
//                         bSq's); (4) two of them at full length, the third
//                         at half length (the residuals' cyclic products),
//                         and from setting 13 on the steps' checked products
//                         whose result is u, gathered aside into fftArray3's
//                         words: v (x - s^2) while the step's other two
//                         arrays hold its transforms, v (1 - s v) beyond the
//                         half-length elements of its own product (the
//                         reciprocal's steps the same, into fftArray3)
//   text           1 GiB  the result's decimal text, once the arrays are gone
//
// 8.75 GiB in all, with the numbers' digits in 16-bit words and the tables
// short (9.75 GiB with whole-length tables; 14.0 GiB when the digits were
// 32-bit words, and v and the steps' products gathered aside took a whole
// number each). At (2) aSq, bSq, delta, tSum, scratch and v hold
// digits that are read later, and the three arrays three spectra (head(a)
// and head(b) each serve two of the products, so two arrays would cost a
// transform more). At (4) x, s, u, the mean, tSum and v are all needed.
// doc/engine.md has the reasoning and the figures. A test hook
// (ComputeHooks::halfArrays) gives the three arrays the doubles of half the
// longest products, which the products of that length then take from two
// products of half the length each, with the same numbers; the run's own
// arrays are whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "bignum/bignum.h"
#include "core/ComputeRun.h"
#include "core/GaussLegendre.h"
#include "core/LargeArray.h"

namespace wexal::detail {

// Allocates count elements for buffer, uninitialised; false when the memory
// is not there (or a test refuses it).
template <typename T>
bool Allocate(std::unique_ptr<T[]>& buffer, size_t count, const char* name,
              const ComputeHooks& hooks) {
    if (hooks.refuseAllocation && hooks.refuseAllocation(name)) return false;
    buffer.reset(new (std::nothrow) T[count]);
    if (buffer != nullptr && hooks.allocated) hooks.allocated(name, count * sizeof(T));
    return buffer != nullptr;
}

// The same for a buffer of the computation, in memory that may take huge pages.
template <typename T>
bool Allocate(LargeArray<T>& buffer, size_t count, const char* name, const ComputeHooks& hooks) {
    if (hooks.refuseAllocation && hooks.refuseAllocation(name)) return false;
    buffer.reset(static_cast<T*>(AllocateLarge(count * sizeof(T))));
    if (buffer != nullptr && hooks.allocated) hooks.allocated(name, count * sizeof(T));
    return buffer != nullptr;
}

// The bytes of the decimal text of a run's result ("3.", four digits per
// radix digit of the nfft + 2, the exponent and the end), which takes the
// product arrays' place once the last product is done.
inline size_t ResultTextBytes(int nfft) {
    return 4 * (static_cast<size_t>(nfft) + 2) + 32;
}

// Every buffer of the computation. Members are released in the reverse order
// of their declaration, the double arrays first.
struct RunBuffers {
    LargeArray<int32_t> fftIndex;
    LargeArray<double> fftTable;
    LargeArray<BigWord> aSq, bSq, tSum, delta, spare, scratch;
    LargeArray<double> fftArray1, fftArray2, fftArray3;
    // The transform tables over fftIndex and fftTable.
    FftTables tables;
    int maxNfft = 0;
    // The product arrays of half the length (ComputeHooks::halfArrays).
    bool halfArrays = false;
    // The context's ProductContext::largestWholeNfft and wholeDistanceLimit.
    int largestWholeNfft = ProductContext::kLargestWholeNfft;
    double wholeDistanceLimit = ProductContext::kWholeDistanceLimit;

    // Each FftArray starts kArrayLead doubles into its buffer, so that its
    // transform data (from element 1) starts a cache line of the 2 MiB
    // aligned buffer: the blocks of columns of a two-pass transform are
    // then whole cache lines, never a line shared by two threads.
    static constexpr int kArrayLead = 7;

    // The element counts of the buffers of a run whose longest transforms
    // take nfft doubles (numbers of nfft + 2 digits).
    struct Sizes {
        size_t indexWords, tableDoubles, arrayDoubles, numberWords, shortWords;
        explicit Sizes(int nfft, bool half = false)
            : indexWords(static_cast<size_t>(ProductContext::IndexWords(nfft))),
              tableDoubles(static_cast<size_t>(ProductContext::TableDoubles(nfft))),
              arrayDoubles(static_cast<size_t>(ProductContext::ArrayDoubles(half ? nfft / 2 : nfft)) +
                           kArrayLead),
              numberWords(static_cast<size_t>(BigWords(int64_t{nfft} + 2))),
              shortWords(static_cast<size_t>(BigWords(ReciprocalDigits(nfft)))) {}
    };

    // The one list of the buffers, in the order of the members: calls
    // visit(name, buffer, count) for each buffer of a run whose longest
    // transforms take nfft doubles, until a call returns false; whether none
    // did. buffer points to the member of self, or is a null pointer of the
    // member's type when self is null and only the sizes are asked for;
    // with half, the product arrays of half the length.
    template <typename Self, typename Visit>
    static bool ForEachBuffer(Self* self, int nfft, Visit&& visit, bool half = false) {
        const Sizes size(nfft, half);
        const auto at = [self](auto member) {
            return self != nullptr ? &(self->*member) : nullptr;
        };
        return visit("fftIndex", at(&RunBuffers::fftIndex), size.indexWords) &&
               visit("fftTable", at(&RunBuffers::fftTable), size.tableDoubles) &&
               visit("aSq", at(&RunBuffers::aSq), size.numberWords) &&
               visit("bSq", at(&RunBuffers::bSq), size.numberWords) &&
               visit("tSum", at(&RunBuffers::tSum), size.numberWords) &&
               visit("delta", at(&RunBuffers::delta), size.numberWords) &&
               visit("spare", at(&RunBuffers::spare), size.shortWords) &&
               visit("scratch", at(&RunBuffers::scratch), size.numberWords) &&
               visit("fftArray1", at(&RunBuffers::fftArray1), size.arrayDoubles) &&
               visit("fftArray2", at(&RunBuffers::fftArray2), size.arrayDoubles) &&
               visit("fftArray3", at(&RunBuffers::fftArray3), size.arrayDoubles);
    }

    // The bytes of every buffer of a run whose longest transforms take nfft
    // doubles.
    static int64_t Bytes(int nfft) {
        int64_t bytes = 0;
        ForEachBuffer(static_cast<RunBuffers*>(nullptr), nfft,
                      [&bytes](const char*, auto* buffer, size_t count) {
                          using Element =
                              typename std::remove_pointer_t<decltype(buffer)>::element_type;
                          bytes += static_cast<int64_t>(count * sizeof(Element));
                          return true;
                      });
        return bytes;
    }

    // Allocates in the order of the members; false as soon as one fails.
    bool AllocateAll(int nfft, const ComputeHooks& hooks) {
        maxNfft = nfft;
        largestWholeNfft =
            hooks.largestWholeNfft > 0 ? hooks.largestWholeNfft : ProductContext::kLargestWholeNfft;
        wholeDistanceLimit = hooks.wholeDistanceLimit.value_or(ProductContext::kWholeDistanceLimit);
        halfArrays = hooks.halfArrays;
        return ForEachBuffer(
            this, nfft,
            [&hooks](const char* name, auto* buffer, size_t count) {
                return Allocate(*buffer, count, name, hooks);
            },
            halfArrays);
    }

    // Touches every page of the buffers on the team's threads, once they are
    // allocated: the kernel's work at a page's first touch (the fault, and
    // the zeroing of the page) is then shared among them, instead of falling
    // to whichever loop first writes a buffer, at times a serial one.
    void TouchAll(ThreadTeam* team) const {
        ForEachBuffer(
            this, maxNfft,
            [team](const char*, auto* buffer, size_t count) {
                using Element = typename std::remove_pointer_t<decltype(buffer)>::element_type;
                TouchLarge(buffer->get(), count * sizeof(Element), team);
                return true;
            },
            halfArrays);
    }

    // The product context over these buffers, with a thread team and a kernel level.
    ProductContext Context(ThreadTeam* team, KernelLevel kernel) {
        ProductContext ctx;
        tables = FftTables(maxNfft, fftIndex.get(), fftTable.get());
        ctx.fft = FftWorkspace{&tables, team, kernel};
        ctx.fftArray1 = fftArray1.get() + kArrayLead;
        ctx.fftArray2 = fftArray2.get() + kArrayLead;
        ctx.fftArray3 = fftArray3.get() + kArrayLead;
        ctx.largestWholeNfft = largestWholeNfft;
        ctx.wholeDistanceLimit = wholeDistanceLimit;
        ctx.arrayDoubles = halfArrays ? ProductContext::ArrayDoubles(maxNfft / 2) : 0;
        return ctx;
    }

    // The product arrays, once the last product is done: the text of the
    // result takes their place.
    void ReleaseDoubleArrays() {
        fftArray3.reset();
        fftArray2.reset();
        fftArray1.reset();
    }
};

}  // namespace wexal::detail
