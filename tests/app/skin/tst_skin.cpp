/*
 * Tests loading the skin's pictures at the screen's device pixel ratio. ctest runs it at scale 1
 * and again with QT_SCALE_FACTOR=2; screenScale turns that variable into the ratio every check
 * expects, and initTestCase first confirms it against the running application. Each picture must
 * keep its window size in device-independent pixels while it holds twice as many pixels at scale
 * 2. twiceSizeFile names a file's @2x companion, and forScale takes that companion only at scale 2
 * and only when it is exactly twice the picture's size.
 */
#include "Skin.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The scale the pictures must come at: ctest runs this test once as it is and once with QT_SCALE_FACTOR=2,
// a screen of two device pixels to a pixel of the window.
int screenScale()
{
    // Any value of 2 or more counts as 2. An unset or unreadable variable reads as 0 and counts as
    // 1.
    return qEnvironmentVariableIntValue("QT_SCALE_FACTOR") >= 2 ? 2 : 1;
}

QImage filled(const QSize &size, const QColor &colour)
{
    // RGB32 has no alpha channel, which suits the JPG files the tests save from these images.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestSkin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // If the environment and the application disagree, every later comparison would fail for
        // the wrong reason; a failure in initTestCase skips the whole test case.
        QCOMPARE(qGuiApp->devicePixelRatio(), qreal(screenScale()));
    }

    // On a dense screen each picture comes drawn at twice the size, and takes the same room on the window.
    void picturesComeFromTheResourcesAtTheScreensScale_data()
    {
        QTest::addColumn<QPixmap>("picture");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("seeThrough");
        QTest::newRow("main background") << skin::mainBackground() << QSize(502, 281) << false;
        QTest::newRow("options background") << skin::optionsBackground() << QSize(502, 149) << false;
        QTest::newRow("credits background") << skin::creditsBackground() << QSize(199, 109) << false;
        // The backgrounds are opaque, while the small controls and the cursor have see-through
        // pixels; hasAlphaChannel checks which is which.
        QTest::newRow("close") << skin::closePicture() << QSize(16, 15) << true;
        QTest::newRow("toggle yes") << skin::toggleYes() << QSize(10, 10) << true;
        QTest::newRow("toggle no") << skin::toggleNo() << QSize(10, 10) << true;
        QTest::newRow("toggle pressed") << skin::togglePressed() << QSize(10, 10) << true;
        QTest::newRow("hand cursor") << skin::handCursor().pixmap() << QSize(32, 32) << true;
    }

    void picturesComeFromTheResourcesAtTheScreensScale()
    {
        QFETCH(QPixmap, picture);
        QFETCH(QSize, size);
        QFETCH(bool, seeThrough);
        QCOMPARE(picture.devicePixelRatio(), qreal(screenScale()));
        QCOMPARE(picture.size(), size * screenScale());
        // At scale 2 the 502 x 281 main background holds 1004 x 562 pixels, yet its
        // device-independent size stays 502 x 281.
        QCOMPARE(picture.deviceIndependentSize().toSize(), size);
        QCOMPARE(picture.hasAlphaChannel(), seeThrough);
    }

    // The hot spot is where a click lands; it must sit on the fingertip, the hand's topmost point.
    void handCursorPointsWithItsFingertip()
    {
        const QCursor cursor = skin::handCursor();
        QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
        const int scale = screenScale();
        const QImage hand = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(hand.size(), QSize(32, 32) * scale);
        // Scans rows from the top and stops at the first pixel that is more than half opaque. top
        // stays -1 if every pixel is see-through, and the next check rejects that.
        int top = -1;
        for (int y = 0; y < hand.height() && top < 0; ++y)
            for (int x = 0; x < hand.width() && top < 0; ++x)
                if (qAlpha(hand.pixel(x, y)) > 128)
                    top = y;
        QVERIFY(top >= 0 && top <= 1 * scale);
        // Samples the lowest device pixel row of the hot spot's logical pixel (x 24, y 3 at scale
        // 2). It must be fully opaque so that the click point lies on the hand.
        QCOMPARE(qAlpha(hand.pixel(12 * scale, 1 * scale + scale - 1)), 255);
        // At least one of two points lower in the picture must be opaque, so the hand has to reach
        // down the picture and not only sit at its tip.
        QCOMPARE(qAlpha(hand.pixel(12 * scale, 30 * scale)) == 255 || qAlpha(hand.pixel(20 * scale, 20 * scale)) == 255,
                 true);
    }

    void windowIconOffersThreeSizes()
    {
        const QList<QSize> sizes = skin::windowIcon().availableSizes();
        for (int side : {16, 32, 48})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    }

    void twiceSizeFileLiesBeside_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("twice");
        QTest::newRow("resource") << ":/skin/close.gif" << ":/skin/close@2x.gif";
        // Only the file name's last dot counts, not a dot in a folder name: "@2x" goes before
        // ".jpg".
        QTest::newRow("dot in a folder name") << "/home/a.b/lang/English/hilfe01.jpg"
                                              << "/home/a.b/lang/English/hilfe01@2x.jpg";
        QTest::newRow("two dots") << "/p/pic.old.jpg" << "/p/pic.old@2x.jpg";
        // Without an extension the suffix goes at the end, even though the folder "p.d" has a dot.
        QTest::newRow("no extension") << "/p.d/picture" << "/p.d/picture@2x";
    }

    void twiceSizeFileLiesBeside()
    {
        QFETCH(QString, file);
        QTEST(skin::twiceSizeFile(file), "twice");
    }

    // Only a companion of exactly twice the size replaces a picture, so the window's layout never depends
    // on what lies beside the picture.
    void forScaleTakesOnlyAnExactTwiceSizeCompanion_data()
    {
        QTest::addColumn<int>("scale");
        // Sizes are written "WxH" and split on 'x' below. "garbage" writes bytes that are no
        // picture at the companion's name.
        QTest::addColumn<QByteArray>("companion"); // "" for none
        QTest::addColumn<bool>("taken");
        QTest::newRow("twice the size at scale 2") << 2 << QByteArray("40x20") << true;
        // At scale 1 even an exact companion is not taken.
        QTest::newRow("twice the size at scale 1") << 1 << QByteArray("40x20") << false;
        QTest::newRow("none beside") << 2 << QByteArray() << false;
        QTest::newRow("the same size") << 2 << QByteArray("20x10") << false;
        QTest::newRow("three times the size") << 2 << QByteArray("60x30") << false;
        // Both sides must double: 40 x 10 keeps the height and is refused.
        QTest::newRow("twice as wide only") << 2 << QByteArray("40x10") << false;
        QTest::newRow("not a picture") << 2 << QByteArray("garbage") << false;
    }

    void forScaleTakesOnlyAnExactTwiceSizeCompanion()
    {
        QFETCH(int, scale);
        QFETCH(QByteArray, companion);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("button01.jpg"));
        const QImage picture = filled(QSize(20, 10), Qt::white);
        QVERIFY(picture.save(file, "JPG"));
        // Each companion is written at the name twiceSizeFile gives, so the test follows whatever
        // naming that function uses.
        if (companion == "garbage") {
            QFile garbage(skin::twiceSizeFile(file));
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("no picture at all");
        } else if (!companion.isEmpty()) {
            const QList<QByteArray> side = companion.split('x');
            QVERIFY(filled(QSize(side[0].toInt(), side[1].toInt()), Qt::black).save(skin::twiceSizeFile(file), "JPG"));
        }

        // The picture is decoded here and handed in together with its path; the path leads to the
        // companion.
        const QPixmap shown = skin::forScale(file, QImage(file), scale);
        QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(20, 10));
        QCOMPARE(shown.devicePixelRatio(), taken ? 2.0 : 1.0);
        // When taken, the companion gives 40 x 20 pixels at ratio 2 and still fills 20 x 10 on the
        // window. When refused, the 20 x 10 original comes at ratio 1.
        QCOMPARE(shown.size(), taken ? QSize(40, 20) : QSize(20, 10));
        // The companion is black, the picture white.
        QCOMPARE(shown.toImage().pixelColor(5, 5).lightness() < 50, taken);
    }
};

// QTEST_MAIN creates the GUI application that qGuiApp and QPixmap need, unlike the GUI-less
// variant the settings tests use.
QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
