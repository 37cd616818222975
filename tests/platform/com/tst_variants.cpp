/*
 * Tests the variant conversions used for component properties and arguments: toInt16 and
 * toUInt32Bits with their failure codes, sameValue for comparing stored values, parseArgument for
 * turning text into a typed value, and formatValue and hex32 for the reverse.
 */
#include "com/Variants.h"

#include <QTest>

using namespace com;

class TestVariants : public QObject {
    Q_OBJECT

private slots:
    // Each row gives an input, the expected status and the result on success; the accepted range
    // is -32768 to 32767 inclusive.
    void toInt16_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<HResult>("status");
        QTest::addColumn<int>("expected");

        QTest::newRow("int") << QVariant(42) << S_OK << 42;
        QTest::newRow("lowest") << QVariant(-32768) << S_OK << -32768;
        QTest::newRow("highest") << QVariant(32767) << S_OK << 32767;
        QTest::newRow("above") << QVariant(32768) << DISP_E_OVERFLOW << 0;
        QTest::newRow("below") << QVariant(-32769) << DISP_E_OVERFLOW << 0;
        // The largest quint64 must be caught as overflow rather than wrapping into range.
        QTest::newRow("big unsigned") << QVariant::fromValue<quint64>(~0ull) << DISP_E_OVERFLOW << 0;
        // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4.
        QTest::newRow("half rounds to even, down") << QVariant(2.5) << S_OK << 2;
        QTest::newRow("half rounds to even, up") << QVariant(3.5) << S_OK << 4;
        QTest::newRow("double too large") << QVariant(40000.0) << DISP_E_OVERFLOW << 0;
        // NaN counts as overflow, not as a type mismatch.
        QTest::newRow("not a number") << QVariant(qQNaN()) << DISP_E_OVERFLOW << 0;
        // Text is trimmed and parsed as a number; text that is not a number, empty text included,
        // is a type mismatch, while an empty variant converts to 0.
        QTest::newRow("numeric text") << QVariant(QStringLiteral(" 17 ")) << S_OK << 17;
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << DISP_E_TYPEMISMATCH << 0;
        QTest::newRow("empty text") << QVariant(QString()) << DISP_E_TYPEMISMATCH << 0;
        QTest::newRow("bool") << QVariant(true) << S_OK << 1;
        QTest::newRow("empty variant") << QVariant() << S_OK << 0;
        QTest::newRow("list") << QVariant(QVariantList{1}) << DISP_E_TYPEMISMATCH << 0;
    }

    void toInt16()
    {
        QFETCH(QVariant, value);
        QFETCH(HResult, status);
        QFETCH(int, expected);
        // 99 marks an output the conversion did not touch.
        qint16 out = 99;
        QCOMPARE(com::toInt16(value, &out), status);
        QCOMPARE(int(out), succeeded(status) ? expected : 99); // a failed conversion writes nothing
    }

    // toUInt32Bits keeps the 32 bits of signed or unsigned input, so -1 becomes 0xFFFFFFFF; only
    // values needing more than 32 bits fail.
    void colourKeepsItsBitPattern_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<HResult>("status");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("system colour as unsigned") << QVariant(0x8000000Fu) << S_OK << 0x8000000Fu;
        QTest::newRow("system colour as signed") << QVariant(qint32(0x8000000F)) << S_OK << 0x8000000Fu;
        QTest::newRow("direct colour") << QVariant(0x000080FF) << S_OK << 0x000080FFu;
        QTest::newRow("minus one") << QVariant(-1) << S_OK << 0xFFFFFFFFu;
        QTest::newRow("beyond 32 bits") << QVariant(qint64(1) << 32) << DISP_E_OVERFLOW << 0u;
    }

    void colourKeepsItsBitPattern()
    {
        QFETCH(QVariant, value);
        QFETCH(HResult, status);
        QFETCH(quint32, expected);
        quint32 out = 0;
        QCOMPARE(toUInt32Bits(value, &out), status);
        if (succeeded(status))
            QCOMPARE(out, expected);
    }

    void sameValueComparesNumbersByValue()
    {
        QVERIFY(sameValue(QVariant::fromValue<qint16>(7), QVariant(7)));
        QVERIFY(sameValue(QVariant(qint32(0x8000000F)), QVariant::fromValue<qint64>(qint32(0x8000000F))));
        // -1 and 0xFFFFFFFF share bits but differ in value, so they are not the same; text never
        // equals a number.
        QVERIFY(!sameValue(QVariant(qint32(-1)), QVariant(0xFFFFFFFFu)));
        QVERIFY(sameValue(QVariant(1.0), QVariant(1)));
        QVERIFY(!sameValue(QVariant(QStringLiteral("1")), QVariant(1)));
        QVERIFY(sameValue(QVariant(QStringLiteral("a")), QVariant(QStringLiteral("a"))));
    }

    // Rows check type as well as value: 5000000000 needs qint64, 0x8000000F becomes a negative
    // qint32 with the same bits, only lower-case true and false are booleans, an s: prefix forces
    // text, and inf stays text.
    void parseArgument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("integer") << "123" << QVariant(123);
        QTest::newRow("negative") << "-552" << QVariant(-552);
        QTest::newRow("wide integer") << "5000000000" << QVariant(qint64(5000000000));
        QTest::newRow("hexadecimal") << "0x6803000F" << QVariant(0x6803000F);
        QTest::newRow("hexadecimal, top bit") << "0x8000000F" << QVariant(qint32(0x8000000F));
        QTest::newRow("double") << "1.5" << QVariant(1.5);
        QTest::newRow("true") << "true" << QVariant(true);
        QTest::newRow("false") << "false" << QVariant(false);
        QTest::newRow("True is text") << "True" << QVariant(QStringLiteral("True"));
        QTest::newRow("text") << "C:/pictures/a.jpg" << QVariant(QStringLiteral("C:/pictures/a.jpg"));
        QTest::newRow("forced text") << "s:123" << QVariant(QStringLiteral("123"));
        QTest::newRow("inf stays text") << "inf" << QVariant(QStringLiteral("inf"));
        QTest::newRow("empty") << "" << QVariant(QString());
    }

    void parseArgument()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        const QVariant value = com::parseArgument(text);
        QCOMPARE(value.metaType(), expected.metaType());
        QCOMPARE(value, expected);
    }

    void formatValue()
    {
        QCOMPARE(com::formatValue(QVariant(true)), QStringLiteral("true"));
        QCOMPARE(com::formatValue(QVariant::fromValue<qint16>(-5)), QStringLiteral("-5"));
        // Unsigned values print as unsigned decimal: 0x8000000F gives 2147483663.
        QCOMPARE(com::formatValue(QVariant(0x8000000Fu)), QStringLiteral("2147483663"));
        QCOMPARE(com::formatValue(QVariant(0.1)), QStringLiteral("0.1"));
        QCOMPARE(com::formatValue(QVariant(QStringLiteral("line\n"))), QStringLiteral("line\n"));
        QCOMPARE(com::formatValue(QVariant()), QString());
        // hex32 pads to eight upper-case hex digits after 0x.
        QCOMPARE(hex32(0x2C191), QStringLiteral("0x0002C191"));
    }
};

QTEST_GUILESS_MAIN(TestVariants)
#include "tst_variants.moc"
