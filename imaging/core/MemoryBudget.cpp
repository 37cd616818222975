/*
 * Keeps a count of bytes reserved from a shared capacity under a mutex. reserve blocks on a
 * condition variable until the request fits beside what is held, or until nothing is held. A
 * Reservation hands its bytes back through giveBack when it is released, moved over or destroyed,
 * and each hand-back wakes all waiters.
 */
#include "MemoryBudget.h"

#include <algorithm>
#include <utility>

namespace imaging {

MemoryBudget::Reservation &MemoryBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void MemoryBudget::Reservation::release()
{
    if (m_budget)
        std::exchange(m_budget, nullptr)->giveBack(std::exchange(m_bytes, 0));
}

MemoryBudget::Reservation MemoryBudget::reserve(qint64 bytes)
{
    std::unique_lock lock(m_mutex);
    // An empty budget always admits, so a request above capacity runs alone: with a capacity of
    // 128 MB and nothing held, a 200 MB request fits.
    const auto fits = [&] { return m_held == 0 || m_held + bytes <= m_capacity; };
    if (m_waits && !fits()) {
        // The callback runs unlocked, so it may call held() or other budget methods.
        lock.unlock();
        m_waits();
        lock.lock();
    }
    m_freed.wait(lock, fits);
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    return Reservation(this, bytes);
}

qint64 MemoryBudget::peakHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_peak;
}

qint64 MemoryBudget::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

void MemoryBudget::giveBack(qint64 bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_held -= bytes;
    }
    m_freed.notify_all();
}

} // namespace imaging
