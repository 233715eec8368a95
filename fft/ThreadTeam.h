// ThreadTeam: a fixed team of threads for the fork-join loops of the
// transforms and products. The run that owns it starts its threads once;
// every loop then hands out its parts and waits for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace wexal {

class ThreadTeam {
  public:
    // A team of size threads: the calling thread and size - 1 started here.
    explicit ThreadTeam(int size);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    int size() const { return size_; }

    // Calls body(i) for every i in [0, count), the range cut into one
    // contiguous part per thread, and returns when all calls have returned.
    // body must not start another loop of this team.
    template <class Body>
    void ForEach(int count, const Body& body) {
        if (count <= 0) return;
        const int parts = count < size_ ? count : size_;
        if (parts == 1) {
            for (int i = 0; i < count; ++i)
                body(i);
            return;
        }
        struct Job {
            const Body* body;
            int count;
            int parts;
        } job{&body, count, parts};
        Run(
            [](const void* arg, int part) {
                const Job& j = *static_cast<const Job*>(arg);
                const int begin = int(int64_t(j.count) * part / j.parts);
                const int end = int(int64_t(j.count) * (part + 1) / j.parts);
                for (int i = begin; i < end; ++i)
                    (*j.body)(i);
            },
            &job, parts);
    }

  private:
    using Task = void (*)(const void* arg, int part);
    // Runs task(arg, p) for p in [0, parts): part 0 on the calling thread,
    // part p on worker p - 1; parts <= size.
    void Run(Task task, const void* arg, int parts);
    void Work(int worker);

    int size_;
    std::vector<std::thread> workers_;
    Task task_ = nullptr;
    const void* arg_ = nullptr;
    int parts_ = 0;
    bool stop_ = false;
    std::atomic<uint32_t> generation_{0};
    std::atomic<int> pending_{0};
};

// body(i) for i in [0, count): on the team when there is one, else in order.
template <class Body>
inline void ForEachOn(ThreadTeam* team, int count, const Body& body) {
    if (team) {
        team->ForEach(count, body);
    } else {
        for (int i = 0; i < count; ++i)
            body(i);
    }
}

// The threads of a team, 1 for none.
inline int TeamSize(const ThreadTeam* team) {
    return team ? team->size() : 1;
}

}  // namespace wexal
