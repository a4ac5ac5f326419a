#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zy {

// Runs task commands, each on a thread of its own, so that the caller's thread goes on at
// once. Threads that have finished are reclaimed when the next task starts; the rest are
// joined when the owner goes away (the product never gets there: it ends the process).
class TaskThreads {
  public:
    TaskThreads() = default;
    TaskThreads(TaskThreads const&) = delete;
    TaskThreads& operator=(TaskThreads const&) = delete;
    ~TaskThreads();

    void start(std::function<void()> task);

  private:
    struct Slot {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void reclaim_finished_locked();

    std::mutex m_mutex;
    std::vector<Slot> m_slots;
};

} // namespace zy
