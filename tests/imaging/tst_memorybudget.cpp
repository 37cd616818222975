#include "MemoryBudget.h"

#include <QTest>

#include <future>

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
    // it is granted, only its own bytes are held.
    void largeReservationsTakeTurns()
    {
        imaging::MemoryBudget budget(100);
        auto first = budget.reserve(80);
        std::promise<void> started;
        auto second = std::async(std::launch::async, [&] {
            started.set_value();
            auto reservation = budget.reserve(80);
            return budget.held();
        });
        started.get_future().wait();
        QCOMPARE(budget.held(), 80);
        first.release();
        QCOMPARE(second.get(), 80);
        QCOMPARE(budget.held(), 0);
    }
};

QTEST_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"
