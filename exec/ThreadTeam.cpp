// ThreadTeam: a loop is published as a job with a shared index counter;
// workers woken for it, and the caller, take indices until none are left.
// The caller then withdraws the job and waits only for workers still
// holding it (running an index), never for workers that did not wake.
// Waiting spins briefly and then sleeps in the kernel (std::atomic wait), so
// idle workers cost no CPU when other programs need the cores; a team with
// more threads than the process has CPUs never spins.
#include "exec/ThreadTeam.h"

#include <immintrin.h>
#include <cassert>
#include <sched.h>

namespace wexal {
namespace {

// Spins this many rounds (about 0.2 ms at 10 ns a pause) before sleeping:
// long enough to span the serial work between the loops of a run (the short
// products of a Newton step, the carries across blocks) without a wake-up,
// short enough not to steal a busy core for long.
constexpr int kSpinRounds = 20000;

template <class Atomic, class Value>
void WaitWhileEqual(const Atomic& a, Value old, int spinRounds) {
    for (int i = 0; i < spinRounds; ++i) {
        if (a.load() != old) return;
        _mm_pause();
    }
    while (a.load() == old) {
        a.wait(old);
    }
}

}  // namespace

int AffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

// A thread the system refuses (or memory for it) only makes the team smaller:
// the run goes on with the threads it got, down to the calling thread alone.
ThreadTeam::ThreadTeam(int size) : size_(size < 1 ? 1 : size) {
    const int wanted = size_;
    // More threads than CPUs: a spinning waiter would take the CPU from the
    // very thread it waits for, so every wait sleeps at once.
    spinRounds_ = wanted <= AffinityCpus() ? kSpinRounds : 0;
    try {
        workers_.reserve(size_t(wanted - 1));
        for (int w = 1; w < wanted; ++w) {
            workers_.emplace_back([this] { Work(); });
        }
    } catch (...) {
        // Keep the workers that did start.
    }
    size_ = int(workers_.size()) + 1;
}

ThreadTeam::~ThreadTeam() {
    stop_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void ThreadTeam::Drain(Job& job) {
    for (int i = job.next.fetch_add(1); i < job.count; i = job.next.fetch_add(1)) {
        job.task(job.arg, i);
    }
}

void ThreadTeam::Run(Task task, const void* arg, int count) {
    assert(current_.load() == nullptr && "a loop of this team inside another");
    Job job{task, arg, count};
    current_.store(&job);
    generation_.fetch_add(1);
    generation_.notify_all();
    Drain(job);
    // Every index is taken. A worker that loaded the job before it is
    // withdrawn has counted itself in holders_ first (all accesses are
    // sequentially consistent), so waiting for holders_ to reach zero waits
    // for every index still running, and no worker touches the job after.
    current_.store(nullptr);
    int holders;
    while ((holders = holders_.load()) != 0) {
        WaitWhileEqual(holders_, holders, spinRounds_);
    }
}

void ThreadTeam::Work() {
    uint32_t seen = 0;
    for (;;) {
        WaitWhileEqual(generation_, seen, spinRounds_);
        seen = generation_.load();
        if (stop_) return;
        holders_.fetch_add(1);
        if (Job* job = current_.load()) Drain(*job);
        if (holders_.fetch_sub(1) == 1) holders_.notify_all();
    }
}

}  // namespace wexal
