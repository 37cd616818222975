#pragma once
// The batch's worker threads: tasks run in the order given, as many at once
// as there are workers. A task hands its result back itself (the engine's
// tasks put it in the engine's inbox and wake the engine's thread, see
// Engine::handBack; no queued call).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace batch {

class Workers {
public:
    explicit Workers(int count) : m_count(count) {}
    // Waits for the tasks running; those not begun are dropped.
    ~Workers();
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    int count() const { return m_count; }
    // droppable: dropQueued() may take it back before it begins.
    void run(std::function<void()> task, bool droppable);
    // Takes back the droppable tasks not yet begun; returns how many.
    int dropQueued();
    // Waits for the tasks running and ends every worker.
    void join();

private:
    struct Task {
        std::function<void()> run;
        bool droppable = false;
    };
    void work();

    const int m_count;
    std::mutex m_lock;
    std::condition_variable m_taskWaiting;
    std::deque<Task> m_queue;
    bool m_closing = false;
    std::vector<std::thread> m_threads; // made as the tasks need them
    int m_idle = 0;
};

} // namespace batch
