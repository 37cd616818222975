/*
 * Tests PropertyBag, the name/value store a control loads from and saves to: reads fall back to
 * the caller's default, names match regardless of case, and writing a value equal to its default
 * leaves the name out.
 */
#include "com/ControlHost.h"

#include <QTest>

using namespace com;

class TestPropertyBag : public QObject {
    Q_OBJECT

private slots:
    void readMatchesNamesRegardlessOfCase()
    {
        PropertyBag bag({{"forecolor", 0x000080FF}, {"_extentx", 5292}});
        // The value passed in serves as the default; a stored name overwrites it.
        QVariant value = 0x8000000D;
        QCOMPARE(bag.read("ForeColor", &value), S_OK);
        QCOMPARE(value, QVariant(0x000080FF));
        QVERIFY(bag.contains("FORECOLOR"));
    }

    void missingNameReadsAsTheDefault()
    {
        PropertyBag bag;
        // With nothing stored, read succeeds and leaves the default, keeping its qint16 type.
        QVariant value = QVariant::fromValue<qint16>(100);
        QCOMPARE(bag.read("Max", &value), S_OK);
        QCOMPARE(value, QVariant::fromValue<qint16>(100));
    }

    void valueEqualToItsDefaultIsLeftOut()
    {
        PropertyBag bag;
        QCOMPARE(bag.write("Max", QVariant::fromValue<qint16>(100), QVariant::fromValue<qint16>(100)), S_OK);
        QVERIFY(bag.names().isEmpty());
        // Numbers compare by value whatever their width.
        bag.write("Max", QVariant(100), QVariant::fromValue<qint16>(100));
        QVERIFY(bag.names().isEmpty());
    }

    void writingTheDefaultRemovesAnEarlierEntry()
    {
        PropertyBag bag;
        bag.write("Value", 7, 0);
        QCOMPARE(bag.names(), QStringList{"Value"});
        bag.write("value", 0, 0);
        QVERIFY(!bag.contains("Value"));
    }

    void rewritingReplacesInPlace()
    {
        PropertyBag bag({{"_extentx", 5292}});
        bag.write("Min", 3, 0);
        bag.write("Max", 50, 100);
        bag.write("MIN", 4, 0);
        // Rewriting MIN keeps Min's place and first spelling, so names stay in the order first
        // written.
        QCOMPARE(bag.names(), (QStringList{"_extentx", "Min", "Max"}));
        QCOMPARE(bag.value("min"), QVariant(4));
    }
};

QTEST_GUILESS_MAIN(TestPropertyBag)
#include "tst_propertybag.moc"
