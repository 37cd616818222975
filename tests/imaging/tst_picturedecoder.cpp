/*
 * Checks how far a JPEG is reduced while it is decoded and that decodeUpright returns exactly that
 * reduced decode, with the EXIF orientation applied afterwards. reductionDenominator is tested on
 * sizes alone; the other slots write real JPEGs into a temporary folder and decode them through
 * the one budget m_budget that all slots share. The rows show the rule: the largest of 8, 4, 2 and
 * 1 for which both stored sides divided and rounded up still reach one and a half times the wanted
 * sides.
 */
#include "Limits.h"
#include "MemoryBudget.h"
#include "PictureDecoder.h"
#include "PictureFixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

class TestPictureDecoder : public QObject {
    Q_OBJECT

    imaging::MemoryBudget m_budget{imaging::kConversionBudgetBytes};

private slots:
    void reductionLeavesOneAndAHalfTimesTheTarget_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<int>("denominator");
        // 5472 / 8 = 684 falls short of 750 (1.5 × 500), while 5472 / 4 = 1368 and 3648 / 4 = 912
        // both reach their targets, so 4.
        QTest::newRow("20 MP to 500") << QSize(5472, 3648) << QSize(500, 333) << 4;
        QTest::newRow("exactly one and a half times") << QSize(6000, 4500) << QSize(500, 375) << 8;
        // 5993 / 8 rounds up to 750 and 4497 / 8 to 563, both reaching 750 and 562.5; in the next
        // row 5985 / 8 rounds up only to 749.
        QTest::newRow("rounded up side reaches one and a half times") << QSize(5993, 4497) << QSize(500, 375) << 8;
        QTest::newRow("just short of one and a half times") << QSize(5985, 4500) << QSize(500, 375) << 4;
        QTest::newRow("twice is not needed") << QSize(3000, 2250) << QSize(500, 375) << 4;
        QTest::newRow("an eighth") << QSize(16000, 12000) << QSize(1000, 750) << 8;
        QTest::newRow("less than one and a half times") << QSize(1500, 1200) << QSize(501, 400) << 1;
        QTest::newRow("enlarging") << QSize(100, 100) << QSize(400, 300) << 1;
        // Halving leaves a height of 50, short of 1.5 × 50 = 75, so no reduction.
        QTest::newRow("the height decides") << QSize(8000, 100) << QSize(500, 50) << 1;
        QTest::newRow("aspect broken") << QSize(4000, 3000) << QSize(100, 2500) << 1;
    }
    void reductionLeavesOneAndAHalfTimesTheTarget()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, wanted);
        QFETCH(int, denominator);
        QCOMPARE(imaging::reductionDenominator(stored, wanted), denominator);
    }

    // The decoder's own reduction, with no second scaling pass on top: the
    // pixels equal libjpeg's reduced decode exactly.
    void decodesAtTheReducedSizeOnly_data()
    {
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("baseline") << false << QSize(1600, 1200) << QSize(200, 150);
        QTest::newRow("progressive") << true << QSize(1600, 1200) << QSize(200, 150);
        // No touch-up to a multiple of the reduction: libjpeg's rounded-up size as it is.
        QTest::newRow("sides not multiples of 8") << false << QSize(1605, 1203) << QSize(201, 151);
    }
    void decodesAtTheReducedSizeOnly()
    {
        QFETCH(bool, progressive);
        QFETCH(QSize, stored);
        QFETCH(QSize, decoded);
        QTemporaryDir dir;
        const QByteArray jpeg = jpegBytes(noise(stored.width(), stored.height()), 90, progressive);
        const QString file = dir.filePath("photo.jpg");
        QVERIFY(writeFile(file, jpeg));
        // 1600 × 1200 reduced by 8 gives 200 × 150, at least 1.5 times 100 × 75.
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(100, 75), m_budget);
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.size(), decoded);
        // The pixels are compared against libjpeg's own decode at a scale of 1/8.
        QCOMPARE(picture.image.convertToFormat(QImage::Format_RGB32), libjpegDecode(jpeg, 8));
    }

    void reducesSidewaysPhotosInStoredOrientation_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("upright") << QSize(1600, 1200) << 1 << QSize(100, 75) << QSize(200, 150);
        // The target is given upright, so 75 × 100 becomes 100 × 75 in stored orientation; the
        // result is the 200 × 150 decode turned to 150 × 200.
        QTest::newRow("turned right") << QSize(1600, 1200) << 6 << QSize(75, 100) << QSize(150, 200);
        QTest::newRow("turned left") << QSize(1600, 1200) << 8 << QSize(75, 100) << QSize(150, 200);
        // libjpeg rounds the reduced sides up.
        QTest::newRow("sides not multiples of 4") << QSize(1203, 901) << 1 << QSize(150, 113) << QSize(301, 226);
    }
    void reducesSidewaysPhotosInStoredOrientation()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, target);
        QFETCH(QSize, decoded);
        QTemporaryDir dir;
        const QString file = dir.filePath("photo.jpg");
        QVERIFY(writeFile(file, withExifOrientation(jpegBytes(quarters(stored.width(), stored.height())), orientation)));
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, target, m_budget);
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.size(), decoded);
    }
};

QTEST_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
