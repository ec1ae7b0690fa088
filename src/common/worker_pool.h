// A fixed set of threads for blocking work (file reads, credential-store calls) so that
// neither the network thread nor the main loop ever waits on a disk or a D-Bus round trip.
// A pool of one thread is a serial queue: tasks run one after another in posting order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velunor {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();  // runs the tasks already posted, then joins

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Thread-safe; never blocks on the task itself.
    void post(std::function<void()> task);

    // Blocks until every task posted so far has finished.
    void wait_idle();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velunor
