/*
 * Runs each started request through the converter on worker threads, at most the in-flight limit
 * of them, while the window's thread keeps the start order in m_started. start() puts a shared
 * slot into both m_started and the mutex-guarded queue. A worker pops the slot, converts outside
 * the lock, marks the slot done under the lock and wakes the window thread's event dispatcher. The
 * window thread waits by handling events until the slot it wants is done, so repaints and the
 * input filter keep working meanwhile.
 */
#include "ConversionPipeline.h"

#include "BatchMessages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <new>

namespace conversion {

ConversionPipeline::ConversionPipeline(Converter converter, int maxInFlight)
    : m_converter(std::move(converter))
    , m_maxInFlight(std::max(1, maxInFlight))
    , m_dispatcher(QAbstractEventDispatcher::instance(QThread::currentThread()))
{
}

ConversionPipeline::~ConversionPipeline()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting m_closing under the lock before notifying means no waiting worker misses it;
        // workers empty the queue, then return, and join waits for that.
        m_closing = true;
    }
    m_workAvailable.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

void ConversionPipeline::start(const ConversionRequest &request)
{
    auto slot = std::make_shared<Slot>();
    slot->request = request;
    m_started.push_back(slot);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(slot));
    }
    // One worker per picture in flight, made when first needed.
    if (int(m_workers.size()) < m_maxInFlight)
        m_workers.emplace_back([this] { work(); });
    else
        m_workAvailable.notify_one();
}

void ConversionPipeline::work()
{
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(m_mutex);
            // Pictures already started are converted even when closing: the batch
            // waits for them rather than leave them half done.
            m_workAvailable.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            slot = std::move(m_queue.front());
            m_queue.pop_front();
        }
        ConversionOutcome outcome;
        try {
            outcome = m_converter(slot->request);
        } catch (const std::bad_alloc &) {
            // An exception from the converter becomes a raised outcome instead of ending the
            // thread; running out of memory gets its own message.
            outcome = {true, messages::notEnoughMemory()};
        } catch (...) {
            outcome = {true, messages::conversionStopped()};
        }
        {
            std::lock_guard lock(m_mutex);
            slot->outcome = std::move(outcome);
            slot->done = true;
        }
        // Wakes the window thread out of processEvents, so the waiting takeOldest or finishAll
        // checks done again.
        if (m_dispatcher)
            m_dispatcher->wakeUp();
    }
}

bool ConversionPipeline::isDone(const Slot &slot) const
{
    std::lock_guard lock(m_mutex);
    return slot.done;
}

bool ConversionPipeline::allDone() const
{
    std::lock_guard lock(m_mutex);
    return std::all_of(m_started.begin(), m_started.end(), [](const std::shared_ptr<Slot> &slot) { return slot->done; });
}

void ConversionPipeline::waitForProgress()
{
    // Returns once it has handled some events; a worker's wake-up counts as one,
    // and one that came before this call is not lost.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::optional<ConversionOutcome> ConversionPipeline::takeOldest()
{
    if (m_started.empty())
        return std::nullopt;
    const std::shared_ptr<Slot> oldest = m_started.front();
    // Loops until the front slot is done or interrupt() runs from an event handled inside
    // waitForProgress.
    while (!m_interrupted && !isDone(*oldest))
        waitForProgress();
    if (m_interrupted)
        return std::nullopt;
    // Popped only once done, so an interrupted wait leaves the slot at the front for the next
    // call.
    m_started.pop_front();
    std::lock_guard lock(m_mutex);
    return oldest->outcome;
}

void ConversionPipeline::interrupt()
{
    m_interrupted = true;
}

int ConversionPipeline::finishAll()
{
    while (!allDone())
        waitForProgress();
    int written = 0;
    {
        std::lock_guard lock(m_mutex);
        for (const std::shared_ptr<Slot> &slot : m_started)
            written += slot->outcome.written() ? 1 : 0;
    }
    // Example: three started, two written and one failed gives 2; all the slots are then
    // forgotten.
    m_started.clear();
    return written;
}

} // namespace conversion
