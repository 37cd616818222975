/*
 * Tests the byte-limited JPEG conversion and its quality search. A synthetic grainy photo is
 * written into a per-test temporary directory, converted once to 400 x 300 at quality 70 with no
 * limit to learn its plain size, then converted again under a byte limit. Each limits_data row
 * names the expected outcome: kept as asked, a lower quality at full size, a smaller picture, or
 * an error whose text holds a given phrase and the source path. searchEncodesInMemory calls
 * fitToBytes directly, counting how often its rescale callback runs and how many encodes the
 * search needs.
 */
#include "ConvertEx.h"
#include "DecodeBudget.h"
#include "FitToBytes.h"
#include "PictureFixtures.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

class TestFitToBytes : public QObject {
    Q_OBJECT

private slots:
    void init();
    void limits_data();
    void limits();
    void searchEncodesInMemory_data();
    void searchEncodesInMemory();

private:
    QString writePhoto(const QString &name, bool largeComment);
    // Replaced by init before each test row, so every row writes into an empty directory and no
    // earlier output file can satisfy a QFile::exists check.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Something like a photograph: smooth shapes with some grain, so the size
// falls as the quality does, as it does for real pictures.
QImage photo(int width, int height)
{
    QImage image = quarters(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int ring = 0; ring < 12; ++ring) {
        painter.setPen(QPen(QColor::fromHsv(ring * 30, 200, 220), 3 + ring));
        // Twelve coloured rings of growing pen width; for an 800-wide picture the horizontal radii
        // run 0, 40, ... 440 pixels.
        painter.drawEllipse(QPoint(width / 2, height / 2), ring * width / 20, ring * height / 20);
    }
    painter.end();
    const QImage grain = noise(width, height);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        const auto *speck = reinterpret_cast<const QRgb *>(grain.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Grain shifts each channel by the noise grey level's distance from 128, divided by
            // eight: grey 0 gives -16 and grey 255 gives +15. qBound keeps the results within
            // 0..255.
            const int d = (qGray(speck[x]) - 128) / 8;
            row[x] = qRgb(qBound(0, qRed(row[x]) + d, 255), qBound(0, qGreen(row[x]) + d, 255),
                          qBound(0, qBlue(row[x]) + d, 255));
        }
    }
    return image;
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

void TestFitToBytes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestFitToBytes::writePhoto(const QString &name, bool largeComment)
{
    QByteArray jpeg = jpegBytes(photo(800, 600), 92);
    if (largeComment)
        jpeg.insert(2, jpegSegment(0xFE, QByteArray(60000, 'c'))); // a comment is kept as stored
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // An empty path signals a failed write; the caller checks for it with QVERIFY.
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return QString();
    return path;
}

// limit: bytes, or -1 for one byte under the picture's plain size (quality 70, no limit).
void TestFitToBytes::limits_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("largeComment");
    QTest::addColumn<QString>("expected"); // "asked": 400 x 300 at 70; "lower": 400 x 300 below 70; "smaller"; else the reason's part

    QTest::newRow("generous") << qint64(10 << 20) << false << "asked";
    QTest::newRow("just under the plain size") << qint64(-1) << false << "lower";
    QTest::newRow("tiny: made smaller") << qint64(3000) << false << "smaller";
    QTest::newRow("below what one pixel takes") << qint64(120) << false << "even one pixel of it takes";
    QTest::newRow("smaller than its metadata") << qint64(50 * 1024) << true << "its metadata alone takes 600";
    QTest::newRow("the metadata fits, with room") << qint64(200 * 1024) << true << "asked";
}

void TestFitToBytes::limits()
{
    QFETCH(qint64, limit);
    QFETCH(bool, largeComment);
    QFETCH(QString, expected);
    const QString source = writePhoto("photo.jpg", largeComment);
    QVERIFY(!source.isEmpty());
    const QString plain = m_dir->filePath("plain.jpg");
    // A limit of 0 here means no limit; this plain conversion gives the reference size that the -1
    // rows and the "lower" check depend on.
    const imaging::Written asked =
        imaging::convertPicture({source, plain, QSize(400, 300), 70, 0, imaging::MetadataKept::All, false},
                                fixtures::decodeBudget());
    QCOMPARE(asked.error, QString());
    QCOMPARE(asked.bytes, fileSize(plain));
    if (limit < 0)
        limit = asked.bytes - 1;

    const QString output = m_dir->filePath("fitted.jpg");
    const imaging::Written written =
        imaging::convertPicture({source, output, QSize(400, 300), 70, limit, imaging::MetadataKept::All, false},
                                fixtures::decodeBudget());
    // Any expected text other than the three outcome names is a fragment of the error message.
    if (expected != "asked" && expected != "lower" && expected != "smaller") {
        QVERIFY2(written.error.contains(expected), qPrintable(written.error));
        QVERIFY(written.error.contains(source));
        // A failed fit must leave no output file behind.
        QVERIFY(!QFile::exists(output));
        return;
    }
    QCOMPARE(written.error, QString());
    QCOMPARE(written.bytes, fileSize(output));
    QVERIFY2(written.bytes <= limit, qPrintable(QString::number(written.bytes)));
    QVERIFY(written.quality >= imaging::kFloorQuality && written.quality <= 70);
    const QImage result(output);
    QCOMPARE(result.size(), written.size);
    if (expected == "asked") {
        QCOMPARE(written.size, QSize(400, 300));
        QCOMPARE(written.quality, 70);
    } else if (expected == "lower") {
        QCOMPARE(written.size, QSize(400, 300));
        QVERIFY(written.quality < 70);
        // The highest that fits: one step up does not.
        const imaging::Written above = imaging::convertPicture(
            {source, m_dir->filePath("above.jpg"), QSize(400, 300), qint16(written.quality + 1), 0,
             imaging::MetadataKept::All, false},
            fixtures::decodeBudget());
        // Encoding one quality step higher overflows the limit, which proves the search picked the
        // highest quality that fits.
        QVERIFY(above.bytes > limit);
    } else {
        // For smaller results the 4:3 shape must survive rounding: 200 x 150 gives 600 - 600 = 0,
        // while 201 x 150 gives 3 and is still accepted.
        QVERIFY(written.size.width() < 400);
        // The proportions stay, to the pixel.
        QVERIFY(qAbs(written.size.width() * 3 - written.size.height() * 4) <= 4);
    }
    // The 60000-byte comment is kept with All metadata, so every fitted file is larger than it.
    if (largeComment)
        QVERIFY(written.bytes > 60000);
}

void TestFitToBytes::searchEncodesInMemory_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<double>("share"); // of the plain size at that quality
    QTest::newRow("fits as asked") << 70 << 1.0;
    QTest::newRow("a little lower") << 70 << 0.9;
    QTest::newRow("near the floor, quality 100") << 100 << 0.25;
    QTest::newRow("smaller") << 70 << 0.05;
}

// The quality search encodes the scaled picture it holds, about eight times
// at most, and asks for the source again only to make the picture smaller.
void TestFitToBytes::searchEncodesInMemory()
{
    QFETCH(int, quality);
    QFETCH(double, share);
    const QImage scaled = photo(600, 400);
    QString why;
    // The plain size at the row's quality, from one unrestricted encode, sets the byte limit
    // through share.
    const qint64 plain = imaging::encodeJpeg(scaled, quality, {}, &why).size();
    int rescaled = 0;
    imaging::FitRequest request;
    request.maxBytes = qint64(plain * share);
    request.highestQuality = quality;
    // Empty metadata keeps the byte count down to the pixels alone.
    request.metadataFor = [](const QSize &) { return imaging::JpegMetadata(); };
    // Counts rescales: any call means the search gave up on quality alone and asked for a smaller
    // picture.
    request.rescale = [&rescaled](const QSize &size) {
        ++rescaled;
        return imaging::Rescaled{photo(size.width(), size.height()), QString()};
    };
    const imaging::Fitted fitted = imaging::fitToBytes(scaled, request);
    QCOMPARE(fitted.error, QString());
    QVERIFY(fitted.bytes.size() <= request.maxBytes);
    // From a fifth of the plain size upward the quality range alone must reach the limit, within
    // eight encodes and at the original size.
    if (share >= 0.2) {
        QCOMPARE(rescaled, 0);
        QVERIFY2(fitted.encodes <= 8, qPrintable(QString::number(fitted.encodes)));
        QCOMPARE(fitted.size, scaled.size());
    } else {
        QVERIFY(rescaled > 0);
        QVERIFY(fitted.size.width() < scaled.width());
    }
    // With the full plain size allowed, the first encode at the highest quality already fits.
    if (share == 1.0)
        QCOMPARE(fitted.encodes, 1);
}

QTEST_GUILESS_MAIN(TestFitToBytes)
#include "tst_fittobytes.moc"
