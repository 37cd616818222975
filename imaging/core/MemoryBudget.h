#pragma once
// Memory shared by the conversions of one component instance that run at the
// same time. A large progressive JPEG holds its whole picture's coefficients
// while it is decoded, a large output its result while it is encoded; two of
// them at once would double the process's peak. A conversion reserves the
// most it will hold (see ConversionMemory) and waits while others hold too
// much; one that would not fit even alone still runs, alone.

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace imaging {

class MemoryBudget {
public:
    // waits, when given, is called (with no lock held) each time a reservation
    // has to wait for others to give memory back: tests learn from it that one
    // did, without watching the clock.
    explicit MemoryBudget(qint64 capacityBytes, std::function<void()> waits = {})
        : m_capacity(capacityBytes), m_waits(std::move(waits))
    {
    }
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;

    // Held for as long as the memory is in use; releases it when destroyed.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation &&other) noexcept { *this = std::move(other); }
        Reservation &operator=(Reservation &&other) noexcept;
        ~Reservation() { release(); }
        void release();
        qint64 bytes() const { return m_bytes; }

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget *budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        MemoryBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // Waits until bytes fit beside what is held, or nothing is held.
    Reservation reserve(qint64 bytes);

    qint64 held() const;
    // The most held at once so far.
    qint64 peakHeld() const;

private:
    void giveBack(qint64 bytes);

    const qint64 m_capacity;
    const std::function<void()> m_waits;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_held = 0;
    qint64 m_peak = 0;
};

} // namespace imaging
