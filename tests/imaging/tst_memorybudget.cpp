#include "MemoryBudget.h"

#include <QTest>

#include <condition_variable>
#include <future>
#include <mutex>

class TestMemoryBudget : public QObject {
    Q_OBJECT

private slots:
    // What fits goes ahead at once, and so does what is too large for the
    // budget when nothing else holds any (it must not wait for ever).
    void goesAheadWhenItFits()
    {
        imaging::MemoryBudget budget(100);
        auto small = budget.reserve(30);
        auto another = budget.reserve(70);
        QCOMPARE(budget.held(), 100);
        small.release();
        another.release();
        QCOMPARE(budget.held(), 0);
        auto huge = budget.reserve(500);
        QCOMPARE(budget.held(), 500);
    }

    // A second large reservation waits until the first is given back: when
    // it is granted, only its own bytes are held. The first is given back
    // only once the second has been seen either waiting or granted, so a
    // budget that lets it through at once fails here, whatever the timing.
    void largeReservationsTakeTurns()
    {
        enum class Seen { Nothing, Waiting, Granted };
        std::mutex lock;
        std::condition_variable changed;
        Seen seen = Seen::Nothing;
        const auto see = [&](Seen what) {
            {
                std::lock_guard locker(lock);
                if (seen == Seen::Nothing)
                    seen = what;
            }
            changed.notify_all();
        };
        imaging::MemoryBudget budget(100, [&] { see(Seen::Waiting); });
        auto first = budget.reserve(80);
        auto second = std::async(std::launch::async, [&] {
            auto reservation = budget.reserve(80);
            const qint64 heldWhenGranted = budget.held();
            see(Seen::Granted);
            return heldWhenGranted;
        });
        {
            std::unique_lock locker(lock);
            changed.wait(locker, [&] { return seen != Seen::Nothing; });
        }
        QCOMPARE(seen, Seen::Waiting);
        QCOMPARE(budget.held(), 80);
        first.release();
        QCOMPARE(second.get(), 80);
        QCOMPARE(budget.held(), 0);
        QCOMPARE(budget.peakHeld(), 80);
    }
};

QTEST_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"
