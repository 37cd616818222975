/*
 * Runs queued tasks on up to count threads, made only as the queue outgrows the idle workers. All
 * workers share one deque and one lock and sleep on one condition; join marks the pool closing,
 * drops what has not begun and joins every thread.
 */
#include "Workers.h"

#include <algorithm>

namespace batch {

Workers::~Workers()
{
    join();
}

void Workers::run(std::function<void()> task, bool droppable)
{
    bool needsThread = false;
    {
        std::lock_guard locker(m_lock);
        m_queue.push_back({std::move(task), droppable});
        // Example: 3 tasks queued, 2 idle, 1 of 4 threads made: a thread starts.
        needsThread = m_idle < int(m_queue.size()) && int(m_threads.size()) < m_count;
    }
    // Only this thread makes workers, so m_threads needs no lock.
    if (needsThread)
        m_threads.emplace_back([this] { work(); });
    else
        m_taskWaiting.notify_one();
}

int Workers::dropQueued()
{
    std::lock_guard locker(m_lock);
    const auto dropped = std::erase_if(m_queue, [](const Task &task) { return task.droppable; });
    return int(dropped);
}

void Workers::join()
{
    {
        std::lock_guard locker(m_lock);
        m_closing = true;
        m_queue.clear();
    }
    m_taskWaiting.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();
}

void Workers::work()
{
    for (;;) {
        Task task;
        {
            std::unique_lock locker(m_lock);
            ++m_idle;
            // Idle is counted across the wait, so run sees who is free.
            m_taskWaiting.wait(locker, [this] { return m_closing || !m_queue.empty(); });
            --m_idle;
            if (m_closing)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task.run();
    }
}

} // namespace batch
