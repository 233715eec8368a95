// ThreadTeam: workers wait for a new generation of work, run their part and
// count down; the caller runs part 0 and waits for the count to reach zero.
// Waiting spins briefly and then sleeps in the kernel (std::atomic wait), so
// idle workers cost no CPU when other programs need the cores.
#include "fft/ThreadTeam.h"

#include <immintrin.h>

namespace wexal {
namespace {

// Spins this many rounds before sleeping: long enough to catch the next loop
// of a product without a wake-up, short enough not to steal a busy core.
constexpr int kSpinRounds = 2000;

template <class Atomic, class Value>
void WaitWhileEqual(const Atomic& a, Value old) {
    for (int i = 0; i < kSpinRounds; ++i) {
        if (a.load(std::memory_order_acquire) != old) return;
        _mm_pause();
    }
    while (a.load(std::memory_order_acquire) == old) {
        a.wait(old, std::memory_order_acquire);
    }
}

}  // namespace

// A thread the system refuses (or memory for it) only makes the team smaller:
// the run goes on with the threads it got, down to the calling thread alone.
ThreadTeam::ThreadTeam(int size) : size_(size < 1 ? 1 : size) {
    const int wanted = size_;
    try {
        workers_.reserve(size_t(wanted - 1));
        for (int w = 1; w < wanted; ++w) {
            workers_.emplace_back([this, w] { Work(w); });
        }
    } catch (...) {
        // Keep the workers that did start.
    }
    size_ = int(workers_.size()) + 1;
}

ThreadTeam::~ThreadTeam() {
    stop_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void ThreadTeam::Run(Task task, const void* arg, int parts) {
    task_ = task;
    arg_ = arg;
    parts_ = parts;
    // Every worker counts down, with a part or without: the next loop cannot
    // begin before each of them has seen this one.
    pending_.store(size_ - 1, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    task(arg, 0);
    int left;
    while ((left = pending_.load(std::memory_order_acquire)) != 0) {
        WaitWhileEqual(pending_, left);
    }
}

void ThreadTeam::Work(int worker) {
    uint32_t seen = 0;
    for (;;) {
        WaitWhileEqual(generation_, seen);
        seen = generation_.load(std::memory_order_acquire);
        if (stop_) return;
        if (worker < parts_) task_(arg_, worker);
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
    }
}

}  // namespace wexal
