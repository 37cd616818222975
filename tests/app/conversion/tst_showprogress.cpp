/*
 * Tests ShowProgress(bar, done, all). It must return the percent as text, rounded and held between
 * 0 and 100, and push exactly that value to the bar once as a 16-bit integer. With a total of 0 it
 * returns an empty string and leaves the bar untouched.
 */
#include "ConversionFixture.h"

#include <QTest>

class TestShowProgress : public QObject {
    Q_OBJECT
private slots:
    void movesTheBarAndReturnsThePercent_data();
    void movesTheBarAndReturnsThePercent();
    void leavesTheBarAloneWithoutATotal();
};

void TestShowProgress::movesTheBarAndReturnsThePercent_data()
{
    QTest::addColumn<qint32>("done");
    QTest::addColumn<qint32>("all");
    QTest::addColumn<QString>("percent");
    // Halves round up: 2 of 3 is 66.67 and gives "67", 1 of 8 is 12.5 and gives "13", 1 of 40 is
    // 2.5 and gives "3".
    QTest::newRow("1 of 3") << 1 << 3 << "33";
    QTest::newRow("2 of 3") << 2 << 3 << "67";
    QTest::newRow("1 of 8") << 1 << 8 << "13";
    QTest::newRow("1 of 40") << 1 << 40 << "3";
    QTest::newRow("3 of 10") << 3 << 10 << "30";
    QTest::newRow("0 of 5") << 0 << 5 << "0";
    QTest::newRow("5 of 5") << 5 << 5 << "100";
    // Values outside the range are clamped: 6 of 5 gives 100 rather than 120, and -1 of 5 gives 0.
    QTest::newRow("more done than all") << 6 << 5 << "100";
    QTest::newRow("negative done") << -1 << 5 << "0";
}

void TestShowProgress::movesTheBarAndReturnsThePercent()
{
    QFETCH(qint32, done);
    QFETCH(qint32, all);
    QFETCH(QString, percent);
    auto bar = std::make_shared<FakeBar>();

    QCOMPARE(ShowProgress(bar, done, all), percent);

    QCOMPARE(bar->values.size(), 1);
    // The bar is given a Short, that is a qint16, not an int.
    QCOMPARE(bar->values.first().typeId(), QMetaType::Short);
    QCOMPARE(bar->values.first().toInt(), percent.toInt());
}

void TestShowProgress::leavesTheBarAloneWithoutATotal()
{
    auto bar = std::make_shared<FakeBar>();
    // A total of 0 gives an empty result and the bar receives no value at all.
    QCOMPARE(ShowProgress(bar, 1, 0), QString());
    QVERIFY(bar->values.isEmpty());
}

QTEST_MAIN(TestShowProgress)
#include "tst_showprogress.moc"
