#include "ConversionMemory.h"
#include "ConvertEx.h"
#include "Limits.h"
#include "MemoryBudget.h"
#include "PictureFixtures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace fixtures;

// What one conversion holds, from its decode to the end of its write, in
// the budget its component shares among the threads that call it.
class TestConversionMemory : public QObject {
    Q_OBJECT

private:
    FixtureFolder m_dir;

private slots:
    // A small picture made large: the decode holds little, the scaling and
    // the encode hold the result. The reservation counts the result and is
    // given back only once the result has been written.
    void holdsTheMemoryUntilTheResultIsWritten()
    {
        const QString from = m_dir.write("small.jpg", jpegBytes(noise(64, 48)));
        const QString to = m_dir.filePath("large.jpg");
        const QSize size(2400, 1800);
        const qint64 result = qint64(size.width()) * size.height() * 4;
        imaging::MemoryBudget budget(4 * result);
        auto conversion = std::async(std::launch::async, [&] {
            return imaging::convertEx(from, to, size.width(), size.height(), false, 70, budget);
        });
        QTRY_VERIFY(budget.held() > 0 || conversion.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        // All of the budget: granted only once the conversion has let go.
        const imaging::MemoryBudget::Reservation everything = budget.reserve(budget.capacity());
        QVERIFY2(QFileInfo::exists(to), "the memory was given back before the result was written");
        QCOMPARE(QImageReader(to).size(), size);
        QCOMPARE(conversion.get(), QString());
        QVERIFY2(budget.peakHeld() >= 2 * result, qPrintable(QString::number(budget.peakHeld())));
    }

    // What a conversion is estimated to hold, phase by phase: the decode's
    // own figure, the picture and its upright copy, the picture with the
    // result, and the result with its encoded bytes.
    void estimatesTheLargestPhase_data()
    {
        QTest::addColumn<qint64>("decodeBytes");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<qint64>("atLeast");
        QTest::newRow("a progressive decode") << qint64(100) << QSize(10, 10) << QSize(5, 5) << qint64(100);
        QTest::newRow("turning upright") << qint64(0) << QSize(100, 100) << QSize(10, 10) << qint64(2 * 40000);
        QTest::newRow("scaling") << qint64(0) << QSize(100, 100) << QSize(90, 90) << qint64(40000 + 32400);
        QTest::newRow("encoding a large result") << qint64(0) << QSize(10, 10) << QSize(1000, 1000)
                                                 << qint64(2 * 4000000);
    }
    void estimatesTheLargestPhase()
    {
        QFETCH(qint64, decodeBytes);
        QFETCH(QSize, picture);
        QFETCH(QSize, target);
        QFETCH(qint64, atLeast);
        imaging::MemoryBudget budget(1 << 20);
        const imaging::ConversionMemory memory(budget, target);
        const qint64 peak = memory.peakBytes(decodeBytes, picture);
        QVERIFY2(peak >= atLeast && peak < atLeast + atLeast / 4 + 100000, qPrintable(QString::number(peak)));
    }

    // A check refuses what a conversion refuses, but reserves nothing and
    // stops the decode.
    void aCheckReservesNothing()
    {
        imaging::MemoryBudget budget(1 << 20);
        imaging::ConversionMemory check(budget, QSize(100, 100), imaging::ConversionMemory::Mode::Check);
        QString why;
        QVERIFY(!check.hold(1000, QSize(10, 10), &why));
        QCOMPARE(why, QString());
        QVERIFY(check.stoppedAfterHeader());
        QCOMPARE(budget.peakHeld(), 0);
        QVERIFY(!check.hold(imaging::kMaxConversionBytes + 1, QSize(10, 10), &why));
        QVERIFY2(why.contains("100 x 100") && why.contains("MB of memory"), qPrintable(why));
    }

    // Many threads convert through one budget too small for all of them at
    // once: each result is right, the budget never holds more than its
    // capacity (every conversion here fits it alone), and nothing is held
    // afterwards.
    void manyThreadsShareOneBudget()
    {
        const QList<QByteArray> sources{
            jpegBytes(noise(600, 400)),
            jpegBytes(noise(600, 400), 90, true),
            gif(200, 150, {QList<int>(200 * 150, 1)}, {Qt::red, Qt::blue}),
        };
        QStringList inputs;
        for (int i = 0; i < sources.size(); ++i)
            inputs << m_dir.write(QStringLiteral("many%1.bin").arg(i), sources[i]);
        const QSize size(500, 400);
        imaging::MemoryBudget budget(qint64(size.width()) * size.height() * 4 * 6); // room for about two
        constexpr int kThreads = 8;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 3; ++round) {
                    const int i = (t + round) % int(inputs.size());
                    const QString to = m_dir.filePath(QStringLiteral("many-%1-%2.jpg").arg(t).arg(round));
                    if (!imaging::convertEx(inputs[i], to, size.width(), size.height(), false, 70, budget).isEmpty()
                        || QImageReader(to).size() != size)
                        ++failures;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(budget.held(), 0);
        QVERIFY2(budget.peakHeld() <= budget.capacity(), qPrintable(QString::number(budget.peakHeld())));
        QVERIFY(budget.peakHeld() > 0);
    }
};

QTEST_MAIN(TestConversionMemory)
#include "tst_conversionmemory.moc"
