// The first frame of a GIF on a white canvas of the logical screen.
#include "ConvertEx.h"
#include "DecodeBudget.h"
#include "MemoryBudget.h"
#include "PictureDecoder.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

// Each slot builds a GIF from a GifLayout with the fixtures' gif(), writes it into m_dir and reads
// it back through decodeUpright, convertEx or LoadPicture; every row of a data-driven slot
// overwrites the same file name.
class TestGifReader : public QObject {
    Q_OBJECT

private:
    FixtureFolder m_dir;

private slots:
    // A few dozen bytes claiming a wide logical screen: the canvas is
    // averaged down while it is drawn to what the scaling needs, so the
    // conversion holds a few megabytes, not the screen's 400.
    void aHugeScreenIsDrawnReduced()
    {
        GifLayout layout;
        layout.screen = QSize(65500, 1520);
        layout.frame = QRect(0, 0, 40, 40); // the first block of the reduced canvas
        layout.palette = {Qt::red, Qt::blue};
        layout.minimumCodeSize = 2;
        // Every frame pixel is index 1, blue, so after the 40-to-1 reduction the whole 40 × 40
        // frame becomes the single pixel at (0, 0).
        layout.pixels = QList<int>(40 * 40, 1);
        const QByteArray bytes = gif(layout);
        // Keeps the input to a few kilobytes, so the peak checked below is what decoding the
        // screen holds.
        QVERIFY(bytes.size() < 4096);
        const QString file = m_dir.write("screen.gif", bytes);
        imaging::MemoryBudget budget(imaging::kConversionBudgetBytes);
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(800, 19), budget);
        QCOMPARE(picture.error, QString());
        // Forty screen pixels to one each way: twice the size asked or more.
        QCOMPARE(picture.image.size(), QSize(1638, 38));
        // The peak must stay under 16 MiB (16 << 20); its value is printed on failure.
        QVERIFY2(budget.peakHeld() < (qint64(16) << 20), qPrintable(QString::number(budget.peakHeld())));
        // The frame's blue block, the rest white.
        QCOMPARE(picture.image.pixelColor(0, 0), QColor(Qt::blue));
        // Pixel (1, 0) stands for screen columns 40 to 79, all outside the frame, so it must be
        // white rather than the red entry 0.
        QCOMPARE(picture.image.pixelColor(1, 0), QColor(Qt::white));
        // The same budget then carries the whole conversion to JPEG; an empty string means no
        // error.
        QCOMPARE(imaging::convertEx(file, m_dir.filePath("screen.jpg"), 800, 19, false, 80, budget), QString());
    }

    // Every pixel of the screen: the frame's own where it lies, white
    // everywhere else and where it is transparent; never the background
    // colour (red here) or black.
    void drawsTheFirstFrameOnWhite_data()
    {
        // Columns: screen and frame geometry, LZW minimum code size, transparent palette index (-1
        // for none), interlaced row order and whether the frame has its own colour table.
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("minimumCodeSize");
        QTest::addColumn<int>("transparentIndex");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("localTable");
        QTest::newRow("whole screen") << QSize(6, 5) << QRect(0, 0, 6, 5) << 8 << -1 << false << false;
        QTest::newRow("smaller, offset") << QSize(9, 7) << QRect(3, 2, 4, 3) << 8 << -1 << false << false;
        QTest::newRow("smaller, offset, transparent") << QSize(9, 7) << QRect(3, 2, 4, 3) << 8 << 2 << false << false;
        QTest::newRow("smaller, offset, own table") << QSize(9, 7) << QRect(2, 1, 5, 4) << 3 << -1 << false << true;
        QTest::newRow("interlaced, offset") << QSize(8, 12) << QRect(1, 1, 6, 10) << 3 << -1 << true << false;
        // The frame spans x 3 to 6 and y 2 to 5 on a 5 × 4 screen, so only its top-left 2 × 2
        // corner shows and the rest must be clipped.
        QTest::newRow("reaching past the screen") << QSize(5, 4) << QRect(3, 2, 4, 4) << 8 << -1 << false << false;
        QTest::newRow("code size 1") << QSize(6, 5) << QRect(1, 1, 4, 3) << 1 << -1 << false << false;
        QTest::newRow("code size 1, the whole screen") << QSize(40, 30) << QRect(0, 0, 40, 30) << 1 << -1 << false
                                                       << false;
        QTest::newRow("code size 2") << QSize(6, 5) << QRect(1, 1, 4, 3) << 2 << -1 << false << false;
    }
    void drawsTheFirstFrameOnWhite()
    {
        QFETCH(QSize, screen);
        QFETCH(QRect, frame);
        QFETCH(int, minimumCodeSize);
        QFETCH(int, transparentIndex);
        QFETCH(bool, interlaced);
        QFETCH(bool, localTable);
        // Two colours fit a code size of 1; the background colour is red.
        const QList<QColor> palette = minimumCodeSize == 1
                                          ? QList<QColor>{Qt::red, Qt::blue}
                                          : QList<QColor>{Qt::red, Qt::blue, Qt::green, Qt::yellow};
        GifLayout layout;
        layout.screen = screen;
        layout.frame = frame;
        layout.palette = palette;
        layout.minimumCodeSize = minimumCodeSize;
        layout.transparentIndex = transparentIndex;
        layout.interlaced = interlaced;
        layout.localTable = localTable;
        for (int i = 0; i < frame.width() * frame.height(); ++i)
            layout.pixels += 1 + (i * 5 + i / frame.width()) % int(palette.size() - 1); // never the background index
        const QString file = m_dir.write("frame.gif", gif(layout));

        // The target equals the screen, so nothing is reduced and pixels compare one to one.
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, screen, fixtures::decodeBudget());
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.size(), screen);
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                QColor expected = Qt::white;
                if (frame.contains(x, y)) {
                    // Frame-local index from the screen position; frame.contains has already kept
                    // it inside layout.pixels, even where the frame reaches past the screen.
                    const int index = layout.pixels[(y - frame.y()) * frame.width() + x - frame.x()];
                    // In the transparent row, index 2 (green) must come out white, not show the
                    // red background.
                    if (index != transparentIndex)
                        expected = palette[index];
                }
                const QColor actual = picture.image.pixelColor(x, y);
                QVERIFY2(actual == expected, qPrintable(QString("(%1, %2) is %3 instead of %4")
                                                            .arg(x)
                                                            .arg(y)
                                                            .arg(actual.name(), expected.name())));
            }
        }
        // The extent LoadPicture reports, turned from himetric back to pixels, must match the
        // logical screen, not the frame.
        const picture::Extent extent = picture::LoadPicture(file);
        QVERIFY2(extent.ok, qPrintable(extent.error));
        QCOMPARE(QSize(picture::himetricToPixels(extent.widthHimetric), picture::himetricToPixels(extent.heightHimetric)),
                 screen);
    }

    // Through the component: the border is exactly white in the JPEG too
    // (within what JPEG keeps of a flat area).
    void convertsAnOffsetFrameWithAWhiteBorder()
    {
        GifLayout layout;
        layout.screen = QSize(64, 48);
        layout.frame = QRect(16, 16, 32, 16);
        layout.palette = {Qt::red, Qt::blue};
        layout.pixels = QList<int>(32 * 16, 1);
        const QString from = m_dir.write("offset.gif", gif(layout));
        const QString to = m_dir.filePath("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 64, 48, false, 95), QString());
        const QImage out(to);
        QCOMPARE(out.size(), QSize(64, 48));
        // (2, 2) and (60, 45) lie outside the frame at x 16 to 47, y 16 to 31; (32, 24) lies
        // inside it.
        QVERIFY(near(out.pixelColor(2, 2), Qt::white, 3));
        QVERIFY(near(out.pixelColor(60, 45), Qt::white, 3));
        QVERIFY(near(out.pixelColor(32, 24), Qt::blue, 12));
    }

    // Damaged GIFs: each read either gives a whole picture of the measured
    // size, the same on every read, or refuses.
    void mutatedFilesReadTheSameEveryTimeOrAreRefused()
    {
        QList<QByteArray> seeds;
        // Six seeds: code sizes 1, 2 and 8, each plain and interlaced.
        for (int codeSize : {1, 2, 8}) {
            for (bool interlaced : {false, true}) {
                GifLayout layout;
                layout.screen = QSize(12, 10);
                layout.frame = QRect(2, 1, 8, 7);
                layout.palette = {Qt::red, Qt::blue};
                if (codeSize > 1)
                    layout.palette += {Qt::green, Qt::yellow};
                for (int i = 0; i < 56; ++i)
                    layout.pixels += (i * 3 + i / 8) % int(layout.palette.size());
                layout.minimumCodeSize = codeSize;
                layout.transparentIndex = codeSize == 2 ? 0 : -1;
                layout.interlaced = interlaced;
                layout.localTable = codeSize == 8;
                seeds += gif(layout);
            }
        }
        // The fixed seed 13 makes the 600 mutations the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(13);
        const QString file = m_dir.filePath("mutated.gif");
        int read = 0, refused = 0;
        for (int round = 0; round < 600; ++round) {
            const QByteArray bytes = mutated(seeds[random.bounded(int(seeds.size()))], random);
            QVERIFY(writeFile(file, bytes));
            // Two reads of the same file must give the same error text and the same pixels.
            const imaging::DecodedPicture first = imaging::decodeUpright(file, QSize(12, 10), fixtures::decodeBudget());
            const imaging::DecodedPicture second = imaging::decodeUpright(file, QSize(12, 10), fixtures::decodeBudget());
            QCOMPARE(second.error, first.error);
            QCOMPARE(second.image, first.image);
            // Any error counts as a refusal and skips the size check.
            if (!first.error.isEmpty()) {
                ++refused;
                continue;
            }
            ++read;
            const picture::Extent extent = picture::LoadPicture(file);
            QVERIFY2(extent.ok, qPrintable(extent.error));
            QCOMPARE(QSize(picture::himetricToPixels(extent.widthHimetric),
                           picture::himetricToPixels(extent.heightHimetric)),
                     first.image.size());
        }
        // Only reports the split; the test passes however the mutations fall.
        qInfo("%d mutated files read, %d refused", read, refused);
    }

    void refusesDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        GifLayout layout;
        layout.screen = QSize(20, 10);
        layout.frame = QRect(0, 0, 20, 10);
        layout.palette = {Qt::red, Qt::blue};
        layout.pixels = QList<int>(200, 1);
        layout.minimumCodeSize = 1;
        const QByteArray good = gif(layout);
        QByteArray noSize = good;
        // Bytes 6 and 7 hold the logical screen width, little-endian, so this makes the width 0.
        noSize[6] = noSize[7] = 0;
        QTest::newRow("screen without width") << noSize << "size";
        QByteArray codeSize = good;
        // Offset 29 = 13 bytes of header and screen descriptor + 6 of the two-colour table + 10 of
        // image descriptor: the frame's LZW minimum code size byte. Here 12 must be reported as
        // damaged.
        codeSize[13 + 6 + 10] = char(12);
        QTest::newRow("code size 12") << codeSize << "damaged";
        // Wider codes would name palette entries past 255 (a literal 300
        // would wrap to entry 44).
        for (int bits : {0, 9, 11}) {
            codeSize[13 + 6 + 10] = char(bits);
            QTest::newRow(qPrintable(QStringLiteral("code size %1").arg(bits)))
                << codeSize << QStringLiteral("code size of %1 bits is not one a GIF can have").arg(bits);
        }
        // Dropping the last 12 bytes removes the trailer and the end of the image data.
        QTest::newRow("cut in the frame's data") << good.left(good.size() - 12) << "cut off";
        // Header, screen descriptor and palette followed straight by the ';' trailer, with no
        // frame.
        QTest::newRow("only a trailer") << good.left(13 + 6) + ";" << "no picture";
        layout.frame = QRect(0, 0, 20, 30000);
        layout.pixels = QList<int>(200, 1);
        // 200 pixels fill exactly 10 rows of width 20, so the data runs out at row 11 of the 30000
        // the descriptor claims.
        QTest::newRow("frame data for fewer pixels than its size") << gif(layout) << "ends in row 11 of its 30000";
        // 65535 × 65535 is about 4295 megapixels.
        layout.screen = QSize(65535, 65535);
        QTest::newRow("screen larger than memory allows") << gif(layout) << "megapixels";
    }
    void refusesDamagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString file = m_dir.write("bad.gif", bytes);
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(20, 10), fixtures::decodeBudget());
        // Every refusal must start with the fixed prefix naming the file; the row's reason may
        // appear anywhere after it.
        QVERIFY2(picture.error.startsWith(QStringLiteral("The picture \"%1\" cannot be converted: ").arg(file)),
                 qPrintable(picture.error));
        QVERIFY2(picture.error.contains(reason), qPrintable(picture.error));
    }
};

QTEST_MAIN(TestGifReader)
#include "tst_gifreader.moc"
