#include "Skin.h"

#include <QGuiApplication>
#include <QTest>

class TestSkin : public QObject {
    Q_OBJECT

private slots:
    void picturesComeFromTheResources_data()
    {
        QTest::addColumn<QPixmap>("picture");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("seeThrough");
        QTest::newRow("main background") << skin::mainBackground() << QSize(502, 281) << false;
        QTest::newRow("options background") << skin::optionsBackground() << QSize(502, 149) << false;
        QTest::newRow("credits background") << skin::creditsBackground() << QSize(199, 109) << false;
        QTest::newRow("close") << skin::closePicture() << QSize(16, 15) << true;
        QTest::newRow("toggle yes") << skin::toggleYes() << QSize(10, 10) << true;
        QTest::newRow("toggle no") << skin::toggleNo() << QSize(10, 10) << true;
        QTest::newRow("toggle pressed") << skin::togglePressed() << QSize(10, 10) << true;
    }

    void picturesComeFromTheResources()
    {
        QFETCH(QPixmap, picture);
        QFETCH(QSize, size);
        QFETCH(bool, seeThrough);
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.hasAlphaChannel(), seeThrough);
    }

    // The hot spot is where a click lands; it must sit on the fingertip, the hand's topmost point.
    void handCursorPointsWithItsFingertip()
    {
        const QCursor cursor = skin::handCursor();
        QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
        const QImage hand = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(hand.size(), QSize(32, 32));
        int top = -1;
        for (int y = 0; y < hand.height() && top < 0; ++y)
            for (int x = 0; x < hand.width() && top < 0; ++x)
                if (qAlpha(hand.pixel(x, y)) > 128)
                    top = y;
        QVERIFY(top >= 0 && top <= 1);
        QCOMPARE(qAlpha(hand.pixel(12, 1)), 255);
        QCOMPARE(qAlpha(hand.pixel(12, 30)) == 255 || qAlpha(hand.pixel(20, 20)) == 255, true);
    }

    void windowIconOffersThreeSizes()
    {
        const QList<QSize> sizes = skin::windowIcon().availableSizes();
        for (int side : {16, 32, 48})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }
};

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
