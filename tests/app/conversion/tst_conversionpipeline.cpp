/*
 * Tests a pipeline that runs picture conversions on other threads, at most a given number at once,
 * and hands their outcomes back in the order they were started. GatedConverter keeps each
 * conversion waiting on its own semaphore, picked by the request's width, so each test decides
 * when and in what order conversions finish. It also records how many are inside at once and how
 * many have begun. The tests cover start order, the in-flight limit, an interrupted wait and the
 * destructor waiting for running work.
 */
#include "ConversionPipeline.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>

#include <atomic>

using conversion::ConversionOutcome;
using conversion::ConversionPipeline;
using conversion::ConversionRequest;

namespace {

// A converter whose pictures finish when the test lets them: each waits for
// its own permit. Counts how many run at once.
struct GatedConverter {
    // Indexed by the request's width, so picture numbers must stay between 0 and 7.
    QSemaphore permits[8];
    std::atomic<int> inside{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> begun{0};

    ConversionPipeline::Converter converter()
    {
        return [this](const ConversionRequest &request) {
            const int now = ++inside;
            int most = mostAtOnce.load();
            // Raises mostAtOnce to now only if now is larger; a failed exchange reloads most, and
            // the loop ends once the recorded peak is at least now.
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            ++begun;
            const int picture = request.width;
            // Waits at most 10000 ms; a permit never released yields a raised outcome, so a broken
            // test fails instead of hanging.
            const bool permitted = permits[picture].tryAcquire(1, 10000);
            --inside;
            if (!permitted)
                return ConversionOutcome{true, QStringLiteral("never let go")};
            return ConversionOutcome{false, request.source == "bad" ? QStringLiteral("bad picture") : QString()};
        };
    }
};

ConversionRequest picture(int number, const QString &source = QStringLiteral("good"))
{
    // The picture number travels as the width, which the converter uses to choose its permit.
    return {source, QString(), number, 1};
}

} // namespace

class TestConversionPipeline : public QObject {
    Q_OBJECT
private slots:
    void outcomesComeBackInTheOrderStarted();
    void neverMoreInFlightThanAllowed();
    void interruptedWaitKeepsTheOldest();
    void letsGoOnlyWhenEveryConversionIsDone();
};

void TestConversionPipeline::outcomesComeBackInTheOrderStarted()
{
    GatedConverter gated;
    ConversionPipeline pipeline(gated.converter(), 3);
    pipeline.start(picture(0));
    pipeline.start(picture(1, "bad"));
    pipeline.start(picture(2));
    // Three started against a limit of three leaves no free slot.
    QVERIFY(!pipeline.hasRoom());
    // The last finishes first, the first last.
    gated.permits[2].release();
    gated.permits[1].release();
    // Waits until pictures 2 and 1 have left the converter, so they finish before picture 0 and
    // completion order is the reverse of start order.
    QTRY_COMPARE(gated.inside.load(), 1);
    gated.permits[0].release();

    // Blocks until picture 0 is done, even though the later pictures finished first.
    const std::optional<ConversionOutcome> first = pipeline.takeOldest();
    QVERIFY(first && first->written());
    // Taking an outcome frees its slot.
    QVERIFY(pipeline.hasRoom());
    const std::optional<ConversionOutcome> second = pipeline.takeOldest();
    QVERIFY(second && !second->written() && !second->raised);
    QCOMPARE(second->failure, QStringLiteral("bad picture"));
    const std::optional<ConversionOutcome> third = pipeline.takeOldest();
    QVERIFY(third && third->written());
    QVERIFY(pipeline.isEmpty());
}

void TestConversionPipeline::neverMoreInFlightThanAllowed()
{
    GatedConverter gated;
    ConversionPipeline pipeline(gated.converter(), 2);
    int started = 0;
    int taken = 0;
    while (taken < 6) {
        while (started < 6 && pipeline.hasRoom()) {
            // The permit is released before the start, so each conversion can finish as soon as it
            // runs; the inner loop fills every free slot and the outer loop takes one outcome each
            // pass.
            gated.permits[started].release();
            pipeline.start(picture(started++));
        }
        QVERIFY(pipeline.takeOldest());
        ++taken;
    }
    QCOMPARE(gated.begun.load(), 6);
    QVERIFY(gated.mostAtOnce.load() <= 2);
}

void TestConversionPipeline::interruptedWaitKeepsTheOldest()
{
    GatedConverter gated;
    ConversionPipeline pipeline(gated.converter(), 2);
    pipeline.start(picture(0));
    pipeline.start(picture(1, "bad"));
    // Interrupted from the window's thread while it waits, as Escape does.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&pipeline] { pipeline.interrupt(); }, Qt::QueuedConnection);
    // An interrupted wait returns nothing and leaves both conversions in the pipeline.
    QVERIFY(!pipeline.takeOldest());
    QVERIFY(!pipeline.isEmpty());
    gated.permits[0].release();
    gated.permits[1].release();
    // Both finish; one of them wrote its picture.
    QCOMPARE(pipeline.finishAll(), 1);
    QVERIFY(pipeline.isEmpty());
}

void TestConversionPipeline::letsGoOnlyWhenEveryConversionIsDone()
{
    auto gated = std::make_unique<GatedConverter>();
    {
        ConversionPipeline pipeline(gated->converter(), 2);
        pipeline.start(picture(0));
        pipeline.start(picture(1));
        // Both must be inside the converter, so the pipeline's destructor meets running work.
        QTRY_COMPARE(gated->inside.load(), 2);
        gated->permits[0].release();
        gated->permits[1].release();
    } // waits here for both
    // Leaving the block waited for both conversions to leave the converter.
    QCOMPARE(gated->inside.load(), 0);
    QCOMPARE(gated->begun.load(), 2);
}

QTEST_MAIN(TestConversionPipeline)
#include "tst_conversionpipeline.moc"
