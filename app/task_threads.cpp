/*
 * Each started task gets a thread and a shared flag that the thread sets after the task returns.
 * `start` first joins and drops, under the same mutex, every slot whose flag is set.
 */
#include "app/task_threads.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace zy {

TaskThreads::~TaskThreads() {
    // Slots are taken out under the lock and joined after it is released, so the mutex is not held
    // while waiting on threads.
    std::vector<Slot> slots;
    {
        std::lock_guard lock(m_mutex);
        slots.swap(m_slots);
    }
    for (auto& slot : slots)
        slot.thread.join();
}

void TaskThreads::start(std::function<void()> task) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_mutex);
    reclaim_finished_locked();
    m_slots.push_back(Slot{std::thread([task = std::move(task), finished] {
                               task();
                               finished->store(true);
                           }),
                           finished});
}

void TaskThreads::reclaim_finished_locked() {
    auto const done = std::partition(m_slots.begin(), m_slots.end(),
                                     [](Slot const& slot) { return !slot.finished->load(); });
    for (auto it = done; it != m_slots.end(); ++it)
        it->thread.join();
    m_slots.erase(done, m_slots.end());
}

} // namespace zy
