/*
 * Checks the two packing helpers against fixed tables. MakeRange packs a 16-bit low and high into
 * one 32-bit value. ConvertColor turns a colour value into a 0x00BBGGRR value, passing direct
 * colours through and reading system colours from a supplied palette. Each data function feeds
 * rows to the test slot of the same name. The expected values are all fixed numbers, so a failing
 * row shows the exact bits.
 */
#include <ColorAndRange.h>

#include <QTest>

using namespace qb;

class TestColorAndRange : public QObject {
    Q_OBJECT

private:
    // Gives each role a different colour, so a wrong role lookup shows. Base and Text use unequal
    // channels, so a red/blue swap in the 0x00BBGGRR result shows too: Text (01,02,03) must come
    // back as 0x00030201.
    static QPalette knownPalette()
    {
        QPalette palette;
        palette.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
        palette.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
        palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFE));
        palette.setColor(QPalette::Text, QColor(0x01, 0x02, 0x03));
        palette.setColor(QPalette::Mid, QColor(0xAB, 0xAB, 0xAB));
        return palette;
    }

private slots:
    void makeRange_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<quint32>("expected");
        // High goes in the upper 16 bits and low in the lower 16. So 0..100 gives 0x0064 above
        // 0x0000. A negative low fills only its own half: -1 gives 0x0064FFFF and does not spill
        // into the high word.
        QTest::newRow("defaults") << 0 << 100 << 0x00640000u;
        QTest::newRow("negative low") << -1 << 100 << 0x0064FFFFu;
        QTest::newRow("negative high") << 0 << -2 << 0xFFFE0000u;
        QTest::newRow("extremes") << -32768 << 32767 << 0x7FFF8000u;
    }

    void makeRange()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(quint32, expected);
        QCOMPARE(MakeRange(qint16(low), qint16(high)), expected);
    }

    void convertColor_data()
    {
        QTest::addColumn<quint32>("oleColor");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("direct orange") << 0x000080FFu << 0x000080FFu;
        QTest::newRow("direct black") << 0x00000000u << 0x00000000u;
        // The system colours come from knownPalette, byte-reversed: Highlight (0x00,0x78,0xD7)
        // becomes 0x00D77800.
        QTest::newRow("button face") << 0x8000000Fu << 0x00F0F0F0u;
        QTest::newRow("highlight") << 0x8000000Du << 0x00D77800u;
        QTest::newRow("window") << 0x80000005u << 0x00FEFFFFu;
        QTest::newRow("window text") << 0x80000008u << 0x00030201u;
        QTest::newRow("application workspace") << 0x8000000Cu << 0x00ABABABu;
        // Each row that is not a direct colour or a known system colour must give 0xFFFFFFFF. That
        // covers an unused index, an index past the table, bits set in the high word and any other
        // top byte.
        QTest::newRow("unused system colour 25") << 0x80000019u << 0xFFFFFFFFu;
        QTest::newRow("beyond the system colours") << 0x8000001Fu << 0xFFFFFFFFu;
        QTest::newRow("system colour in the high word") << 0x8001000Fu << 0xFFFFFFFFu;
        QTest::newRow("unknown top byte") << 0x40000000u << 0xFFFFFFFFu;
        QTest::newRow("minus one") << 0xFFFFFFFFu << 0xFFFFFFFFu;
    }

    void convertColor()
    {
        QFETCH(quint32, oleColor);
        QFETCH(quint32, expected);
        QCOMPARE(ConvertColor(oleColor, knownPalette()), expected);
    }
};

QTEST_GUILESS_MAIN(TestColorAndRange)
#include "tst_colorandrange.moc"
