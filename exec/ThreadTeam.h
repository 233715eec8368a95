// ThreadTeam: a fixed team of threads for the fork-join loops of the
// transforms, products, additions and halving. The run that owns it starts
// its threads once; every loop then hands out its indices and waits for
// them. Loops reach it through an Exec (Exec.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace wexal {

class ThreadTeam {
  public:
    // A team of size threads: the calling thread and size - 1 started here
    // (fewer when the system refuses a thread).
    explicit ThreadTeam(int size);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    int size() const { return size_; }

    // Calls body(i) for every i in [0, count) and returns when all calls have
    // returned. The indices are taken one at a time by whichever thread is
    // free, the calling thread included, so a thread that the system does not
    // run for a while delays the loop by at most the index it holds. body
    // must not start another loop of this team.
    template <class Body>
    void ForEach(int count, const Body& body) {
        if (count <= 1 || size_ == 1) {
            for (int i = 0; i < count; ++i)
                body(i);
            return;
        }
        Run([](const void* arg, int i) { (*static_cast<const Body*>(arg))(i); }, &body, count);
    }

  private:
    using Task = void (*)(const void* arg, int index);
    struct Job {
        Task task;
        const void* arg;
        int count;
        std::atomic<int> next{0};
    };
    void Run(Task task, const void* arg, int count);
    void Work();
    static void Drain(Job& job);

    int size_;
    // Rounds a waiter spins before it sleeps; 0 when the team has more
    // threads than the process has CPUs.
    int spinRounds_ = 0;
    std::vector<std::thread> workers_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> generation_{0};
    std::atomic<Job*> current_{nullptr};
    // Workers that may be looking at current_ or running an index of it.
    std::atomic<int> holders_{0};
};

// The CPUs the process may run on (its affinity mask), at least 1.
int AffinityCpus();

}  // namespace wexal
