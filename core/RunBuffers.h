// The buffers of a compute run: the transform tables, the six numbers and
// the three product arrays, allocated up front so that a run that starts
// also has the memory to end, and released with the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "bignum/bignum.h"
#include "core/ComputeRun.h"
#include "core/LargeArray.h"

namespace wexal::detail {

// Allocates count elements for buffer, uninitialised; false when the memory
// is not there (or a test refuses it).
template <typename T>
bool Allocate(std::unique_ptr<T[]>& buffer, size_t count, const char* name,
              const ComputeHooks& hooks) {
    if (hooks.refuseAllocation && hooks.refuseAllocation(name)) return false;
    buffer.reset(new (std::nothrow) T[count]);
    return buffer != nullptr;
}

// The same for a buffer of the computation, in memory that may take huge pages.
template <typename T>
bool Allocate(LargeArray<T>& buffer, size_t count, const char* name, const ComputeHooks& hooks) {
    if (hooks.refuseAllocation && hooks.refuseAllocation(name)) return false;
    buffer.reset(static_cast<T*>(AllocateLarge(count * sizeof(T))));
    return buffer != nullptr;
}

// Every buffer of the computation. Members are released in the reverse order
// of their declaration, the double arrays first.
struct RunBuffers {
    LargeArray<int32_t> fftIndex;
    LargeArray<double> fftTable;
    LargeArray<int32_t> aSq, bSq, tSum, delta, spare, scratch;
    // BigMul's cross product, for runs whose products are checked.
    LargeArray<int32_t> crossProduct;
    LargeArray<double> fftArray1, fftArray2, fftArray3;
    // The transform tables over fftIndex and fftTable.
    FftTables tables;
    int maxNfft = 0;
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
        size_t indexWords, tableDoubles, arrayDoubles, numberWords;
        explicit Sizes(int nfft)
            : indexWords(static_cast<size_t>(ProductContext::IndexWords(nfft))),
              tableDoubles(static_cast<size_t>(ProductContext::TableDoubles(nfft))),
              arrayDoubles(static_cast<size_t>(ProductContext::ArrayDoubles(nfft)) + kArrayLead),
              numberWords(static_cast<size_t>(nfft) + 4) {}
    };

    // Allocates in the order of the members; false as soon as one fails.
    bool AllocateAll(int nfft, const ComputeHooks& hooks) {
        maxNfft = nfft;
        largestWholeNfft =
            hooks.largestWholeNfft > 0 ? hooks.largestWholeNfft : ProductContext::kLargestWholeNfft;
        wholeDistanceLimit = hooks.wholeDistanceLimit.value_or(ProductContext::kWholeDistanceLimit);
        const Sizes size(nfft);
        return Allocate(fftIndex, size.indexWords, "fftIndex", hooks) &&
               Allocate(fftTable, size.tableDoubles, "fftTable", hooks) &&
               Allocate(aSq, size.numberWords, "aSq", hooks) &&
               Allocate(bSq, size.numberWords, "bSq", hooks) &&
               Allocate(tSum, size.numberWords, "tSum", hooks) &&
               Allocate(delta, size.numberWords, "delta", hooks) &&
               Allocate(spare, size.numberWords, "spare", hooks) &&
               Allocate(scratch, size.numberWords, "scratch", hooks) &&
               (nfft <= largestWholeNfft ||
                Allocate(crossProduct, size.numberWords, "crossProduct", hooks)) &&
               Allocate(fftArray1, size.arrayDoubles, "fftArray1", hooks) &&
               Allocate(fftArray2, size.arrayDoubles, "fftArray2", hooks) &&
               Allocate(fftArray3, size.arrayDoubles, "fftArray3", hooks);
    }

    // Touches every page of the buffers on the team's threads, once they are
    // allocated: the kernel's work at a page's first touch (the fault, and
    // the zeroing of the page) is then shared among them, instead of falling
    // to whichever loop first writes a buffer, at times a serial one. (The
    // cross product exists only for runs whose products are checked, and
    // their gathers write it.)
    void TouchAll(ThreadTeam* team) const {
        const Sizes size(maxNfft);
        TouchLarge(fftIndex.get(), size.indexWords * sizeof(int32_t), team);
        TouchLarge(fftTable.get(), size.tableDoubles * sizeof(double), team);
        for (const LargeArray<int32_t>* number :
             {&aSq, &bSq, &tSum, &delta, &spare, &scratch, &crossProduct}) {
            TouchLarge(number->get(), size.numberWords * sizeof(int32_t), team);
        }
        for (const LargeArray<double>* array : {&fftArray1, &fftArray2, &fftArray3})
            TouchLarge(array->get(), size.arrayDoubles * sizeof(double), team);
    }

    // Whether a run whose full-length products take nfft doubles checks
    // them, and so needs the number crossProduct that their gathers write.
    static bool NeedsCrossProduct(int nfft) { return nfft > ProductContext::kLargestWholeNfft; }

    // The product context over these buffers, with a thread team and a kernel level.
    ProductContext Context(ThreadTeam* team, KernelLevel kernel) {
        ProductContext ctx;
        tables = FftTables(maxNfft, fftIndex.get(), fftTable.get());
        ctx.fft = FftWorkspace{&tables, team, kernel};
        ctx.fftArray1 = fftArray1.get() + kArrayLead;
        ctx.fftArray2 = fftArray2.get() + kArrayLead;
        ctx.fftArray3 = fftArray3.get() + kArrayLead;
        ctx.crossProduct = crossProduct.get();
        ctx.largestWholeNfft = largestWholeNfft;
        ctx.wholeDistanceLimit = wholeDistanceLimit;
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
