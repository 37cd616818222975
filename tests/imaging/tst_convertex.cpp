#include "ConvertEx.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "FileSizeLimit.h"

#include <filesystem>
#include <thread>
#include <vector>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// An APP1 segment with the given payload.
QByteArray app1Segment(const QByteArray &payload)
{
    QByteArray segment("\xff\xe1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    return segment + payload;
}

// The payloads of a JPEG's APP1 segments, in file order, up to its first scan.
QList<QByteArray> app1Payloads(const QByteArray &jpeg)
{
    QList<QByteArray> payloads;
    for (int at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff && uchar(jpeg[at + 1]) != 0xda;) {
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (uchar(jpeg[at + 1]) == 0xe1)
            payloads.append(jpeg.mid(at + 4, length - 2));
        at += 2 + length;
    }
    return payloads;
}

} // namespace

class TestConvertEx : public QObject {
    Q_OBJECT

private:
    FixtureFolder m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The folder's entries, to see that nothing was left behind.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private slots:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void writesExactSizeAsJpeg_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("jpeg shrunk in proportion") << jpegBytes(noise(1600, 1200)) << 500 << 375;
        QTest::newRow("jpeg reduced by the decoder, sides not multiples of 8") << jpegBytes(noise(1203, 901)) << 100 << 75;
        QTest::newRow("jpeg aspect ratio broken") << jpegBytes(noise(640, 480)) << 17 << 300;
        QTest::newRow("jpeg enlarged") << jpegBytes(noise(40, 30)) << 400 << 300;
        QTest::newRow("progressive jpeg") << jpegBytes(noise(800, 600), 90, true) << 200 << 150;
        QTest::newRow("one pixel") << jpegBytes(noise(64, 64)) << 1 << 1;
        QTest::newRow("one pixel line") << jpegBytes(noise(1000, 3)) << 500 << 1;
        QTest::newRow("grey jpeg") << jpegBytes(noise(64, 64).convertToFormat(QImage::Format_Grayscale8)) << 32 << 20;
    }
    void writesExactSizeAsJpeg()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, width);
        QFETCH(int, height);
        const QString from = m_dir.write("in.jpg", source);
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, width, height, false, 70), QString());
        QImageReader reader(to);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(width, height));
        QVERIFY(!reader.read().isNull());
        QCOMPARE(readFile(from), source);
        QCOMPARE(entries(), QStringList({"in.jpg", "out.jpg"}));
    }

    void keepsColoursOfQuarters_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("baseline") << jpegBytes(quarters(512, 256));
        QTest::newRow("progressive") << jpegBytes(quarters(512, 256), 90, true);
        QTest::newRow("bmp") << [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            quarters(512, 256).save(&buffer, "BMP");
            return bytes;
        }();
    }
    void keepsColoursOfQuarters()
    {
        QFETCH(QByteArray, source);
        const QString from = m_dir.write("in.bin", source);
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 64, 32, false, 70), QString());
        const QImage out(to);
        QCOMPARE(out.size(), QSize(64, 32));
        QVERIFY(near(out.pixelColor(4, 4), quarterColour(0)));
        QVERIFY(near(out.pixelColor(59, 4), quarterColour(1)));
        QVERIFY(near(out.pixelColor(4, 27), quarterColour(2)));
        QVERIFY(near(out.pixelColor(59, 27), quarterColour(3)));
    }

    // Stored as 512 x 256 quarters; upright the picture is 256 x 512 for the
    // orientations that turn it by a quarter.
    void turnsUprightBeforeScaling_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("sideways");
        QTest::addColumn<int>("topLeft");
        QTest::addColumn<int>("topRight");
        QTest::newRow("1 as stored") << 1 << false << 0 << 1;
        QTest::newRow("2 mirrored") << 2 << false << 1 << 0;
        QTest::newRow("3 turned half") << 3 << false << 3 << 2;
        QTest::newRow("4 flipped") << 4 << false << 2 << 3;
        QTest::newRow("5 transposed") << 5 << true << 0 << 2;
        QTest::newRow("6 turned right") << 6 << true << 2 << 0;
        QTest::newRow("7 transversed") << 7 << true << 3 << 1;
        QTest::newRow("8 turned left") << 8 << true << 1 << 3;
    }
    void turnsUprightBeforeScaling()
    {
        QFETCH(int, orientation);
        QFETCH(bool, sideways);
        QFETCH(int, topLeft);
        QFETCH(int, topRight);
        const QString from = m_dir.write("phone.jpg", withExifOrientation(jpegBytes(quarters(512, 256)), orientation));
        const QString to = path("out.jpg");
        // Small enough that the decoder reduces the picture first.
        const QSize target = sideways ? QSize(32, 64) : QSize(64, 32);
        QCOMPARE(imaging::convertEx(from, to, target.width(), target.height(), false, 70), QString());

        QImageReader reader(to);
        reader.setAutoTransform(false);
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        const QImage out = reader.read();
        QCOMPARE(out.size(), target);
        QVERIFY2(near(out.pixelColor(3, 3), quarterColour(topLeft)), qPrintable(out.pixelColor(3, 3).name()));
        QVERIFY2(near(out.pixelColor(target.width() - 4, 3), quarterColour(topRight)),
                 qPrintable(out.pixelColor(target.width() - 4, 3).name()));
        // The EXIF block stays, saying that the picture is upright now.
        const ReadExif exif = readExif(readFile(to));
        QVERIFY(exif.valid);
        QCOMPARE(exif.tags.orientation, 1);
    }

    void keepsTheCameraExif_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("withSizeTags");
        QTest::newRow("turned right, with thumbnail and size tags") << 6 << true;
        QTest::newRow("upright, no size tags") << 1 << false;
    }
    void keepsTheCameraExif()
    {
        QFETCH(int, orientation);
        QFETCH(bool, withSizeTags);
        CameraExif camera{"Camtek", "Camtek P7", "2025:07:14 18:03:27", orientation, 0, 0, true};
        if (withSizeTags) {
            camera.pixelWidth = 512;
            camera.pixelHeight = 256;
        }
        const QString from = m_dir.write("camera.jpg", withCameraExif(jpegBytes(quarters(512, 256)), camera));
        const QSize target = orientation == 6 ? QSize(32, 64) : QSize(64, 32);
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, target.width(), target.height(), false, 70), QString());

        const ReadExif exif = readExif(readFile(to));
        QVERIFY(exif.valid);
        QCOMPARE(exif.tags.make, camera.make);
        QCOMPARE(exif.tags.model, camera.model);
        QCOMPARE(exif.tags.dateTaken, camera.dateTaken);
        QCOMPARE(exif.tags.orientation, 1);
        QVERIFY(!exif.tags.thumbnail);
        QCOMPARE(exif.tags.pixelWidth, withSizeTags ? target.width() : 0);
        QCOMPARE(exif.tags.pixelHeight, withSizeTags ? target.height() : 0);
        // Upright: orientation 6 puts the stored bottom left (blue) at the top left.
        QImageReader reader(to);
        reader.setAutoTransform(false);
        const QImage out = reader.read();
        QCOMPARE(out.size(), target);
        QVERIFY(near(out.pixelColor(3, 3), quarterColour(orientation == 6 ? 2 : 0)));
    }

    // The XMP packet goes with the picture; what the conversion changed is
    // set right in it, written either way XMP allows.
    void keepsXmpWithTheOutputsOrientationAndSize_data()
    {
        QTest::addColumn<QByteArray>("properties");
        QTest::newRow("as attributes")
            << QByteArray(R"(<rdf:Description tiff:Orientation="6" exif:PixelXDimension="512" )"
                          R"(exif:PixelYDimension='256'/>)");
        QTest::newRow("as elements")
            << QByteArray("<rdf:Description><tiff:Orientation>6</tiff:Orientation>"
                          "<exif:PixelXDimension>512</exif:PixelXDimension>"
                          "<exif:PixelYDimension>256</exif:PixelYDimension></rdf:Description>");
    }
    void keepsXmpWithTheOutputsOrientationAndSize()
    {
        QFETCH(QByteArray, properties);
        const QByteArray packet = "<x:xmpmeta><rdf:RDF>" + properties
                                  + "<rdf:Description><dc:subject>Sommerferien am See</dc:subject></rdf:Description>"
                                    "</rdf:RDF></x:xmpmeta>";
        const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
        const QByteArray jpeg = withExifOrientation(jpegBytes(quarters(512, 256)), 6);
        const QString from = m_dir.write("tagged.jpg", jpeg.left(2) + app1Segment(payload) + jpeg.mid(2));
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 32, 64, false, 70), QString());

        QByteArray kept;
        for (const QByteArray &app1 : app1Payloads(readFile(to))) {
            if (app1.startsWith(payload.left(29)))
                kept = app1.mid(29);
        }
        QVERIFY2(!kept.isEmpty(), "the output has no XMP packet");
        QVERIFY(kept.contains("<dc:subject>Sommerferien am See</dc:subject>"));
        QVERIFY(!kept.contains(">6<") && !kept.contains("\"6\""));
        QVERIFY(kept.contains(">1<") || kept.contains("Orientation=\"1\""));
        QVERIFY(kept.contains(">32<") || kept.contains("PixelXDimension=\"32\""));
        QVERIFY(kept.contains(">64<") || kept.contains("PixelYDimension='64'"));
    }

    // Hostile EXIF blocks: the picture is converted, with what can be kept.
    void survivesBrokenExif_data()
    {
        QTest::addColumn<QByteArray>("exif");
        QTest::newRow("only the signature") << QByteArray("Exif\0\0", 6);
        QTest::newRow("offset beyond the block") << QByteArray("Exif\0\0MM\0\x2a\x7f\xff\xff\xff", 14);
        QTest::newRow("entry count beyond the block")
            << QByteArray("Exif\0\0II\x2a\0\x08\0\0\0\xff\xff\x12\x01\x03\0\x01\0\0\0\x06\0", 24);
        QTest::newRow("orientation as a long count") << QByteArray(
            "Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\xff\xff\xff\xff\0\x06\0\0\0\0\0\0", 32);
    }
    void survivesBrokenExif()
    {
        QFETCH(QByteArray, exif);
        const QByteArray jpeg = jpegBytes(quarters(128, 64));
        const QString from = m_dir.write("odd.jpg", jpeg.left(2) + app1Segment(exif) + jpeg.mid(2));
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 64, 32, false, 70), QString());
        QCOMPARE(QImageReader(path("out.jpg")).size(), QSize(64, 32));
    }

    void convertsPrintJpegsToTrueColours_data()
    {
        QTest::addColumn<bool>("ycck");
        QTest::newRow("CMYK") << false;
        QTest::newRow("YCCK") << true;
    }
    void convertsPrintJpegsToTrueColours()
    {
        QFETCH(bool, ycck);
        struct Ink { int c, m, y, k; QColor expected; };
        const Ink inks[] = {{0, 255, 255, 0, Qt::red}, {255, 0, 255, 0, Qt::green}, {0, 0, 0, 0, Qt::white},
                            {0, 0, 0, 255, Qt::black}};
        for (const Ink &ink : inks) {
            const QString from = m_dir.write("print.jpg", cmykJpeg(64, 48, ink.c, ink.m, ink.y, ink.k, ycck));
            const QString to = path("out.jpg");
            QCOMPARE(imaging::convertEx(from, to, 16, 12, false, 90), QString());
            const QColor got = QImage(to).pixelColor(8, 6);
            QVERIFY2(near(got, ink.expected), qPrintable(got.name() + " for " + ink.expected.name()));
        }
    }

    void keepsTheColourProfile()
    {
        QImage image = quarters(200, 100);
        image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        const QString from = m_dir.write("adobe.jpg", jpegBytes(image));
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 40, 20, false, 70), QString());
        QCOMPARE(QImage(to).colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    }

    void takesTheFirstFrameOfGifAndFillsTransparencyWhite()
    {
        const QList<QColor> palette{Qt::red, Qt::blue, Qt::black};
        QList<int> first(40 * 30, 0), second(40 * 30, 1);
        for (int i = 0; i < 40 * 15; ++i)
            first[i] = 2; // the top half transparent
        const QString from = m_dir.write("anim.gif", gif(40, 30, {first, second}, palette, 2));
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 20, 30, false, 90), QString());
        const QImage out(to);
        QCOMPARE(out.size(), QSize(20, 30));
        QVERIFY2(near(out.pixelColor(10, 3), Qt::white), qPrintable(out.pixelColor(10, 3).name()));
        QVERIFY2(near(out.pixelColor(10, 26), Qt::red), qPrintable(out.pixelColor(10, 26).name()));
    }

    void convertsA36MegapixelBmp()
    {
        const QString from = path("big.bmp");
        QVERIFY(writeGreyBmp(from, 7360, 4912, 0x80));
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 500, 334, false, 70), QString());
        QCOMPARE(QImageReader(to).size(), QSize(500, 334));
        QVERIFY(near(QImage(to).pixelColor(250, 160), QColor(0x80, 0x80, 0x80), 4));
    }

    // ---- refusals: nothing written, nothing touched ----

    void refusesTheSourceAsDestination_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("same path") << "photo.jpg";
        QTest::newRow("doubled separator") << "/photo.jpg";
        QTest::newRow("dot folder") << "./photo.jpg";
        QTest::newRow("up and back") << "../" + QFileInfo(m_dir.path()).fileName() + "/photo.jpg";
        QTest::newRow("symbolic link to it") << "link.jpg";
        QTest::newRow("hard link to it") << "hard.jpg";
    }
    void refusesTheSourceAsDestination()
    {
        QFETCH(QString, destination);
        const QByteArray original = jpegBytes(noise(300, 200));
        const QString from = m_dir.write("photo.jpg", original);
        QVERIFY(QFile::link(from, path("link.jpg")));
        std::filesystem::create_hard_link(QFile::encodeName(from).toStdString(),
                                          QFile::encodeName(path("hard.jpg")).toStdString());
        const QString error = imaging::convertEx(from, m_dir.path() + "/" + destination, 100, 50, false, 70);
        QVERIFY(error.contains("photo.jpg"));
        QCOMPARE(readFile(from), original);
        QCOMPARE(entries(), QStringList({"hard.jpg", "link.jpg", "photo.jpg"}));
        QVERIFY(QFileInfo(path("link.jpg")).isSymLink());
    }

    void refusesBrokenOrHostileSources_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("reason");
        const QByteArray baseline = jpegBytes(noise(400, 300));
        const QByteArray progressive = jpegBytes(noise(400, 300), 90, true);
        QTest::newRow("baseline jpeg cut off") << baseline.left(baseline.size() * 6 / 10) << "cut off";
        QTest::newRow("progressive jpeg cut off") << progressive.left(progressive.size() * 6 / 10) << "cut off";
        QTest::newRow("jpeg cut off before its pixels") << baseline.left(200) << "";
        QTest::newRow("jpeg reduced while cut off") << baseline.left(baseline.size() / 2) << "cut off";
        QByteArray scrambled = baseline;
        for (int i = scrambled.size() / 3; i < scrambled.size() / 3 + 64; ++i)
            scrambled[i] = char(0xff);
        QTest::newRow("jpeg with a scrambled stretch") << scrambled << "";
        QTest::newRow("gif claiming 65535 x 65535") << gifHeaderOnly(65535, 65535) << "megapixels";
        QTest::newRow("progressive jpeg with a thousand scans") << [&progressive] {
            // The last scan again and again: each one a full pass for the decoder.
            const int lastScan = int(progressive.lastIndexOf("\xff\xda"));
            const QByteArray scan = progressive.mid(lastScan, progressive.size() - 2 - lastScan);
            return progressive.left(progressive.size() - 2) + scan.repeated(1000) + QByteArray("\xff\xd9");
        }() << "scans, more than the 500";
        QTest::newRow("gif whose data ends after a pixel") << gifHeaderOnly(9000, 9000) << "ends after 1 of";
        QTest::newRow("bmp claiming 40000 x 40000") << bmpHeaderOnly(40000, 40000) << "";
        QTest::newRow("bmp claiming a negative width") << bmpHeaderOnly(-5, 10) << "";
        QTest::newRow("bmp without its pixels") << bmpHeaderOnly(2000, 1000) << "";
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            noise(300, 200).save(&buffer, "BMP");
        }
        QTest::newRow("bmp cut off") << bmp.left(bmp.size() * 6 / 10) << "";
        const QByteArray animation = gif(300, 200, {QList<int>(300 * 200, 1)}, {Qt::red, Qt::blue});
        QTest::newRow("gif cut off") << animation.left(animation.size() * 6 / 10) << "";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("text") << QByteArray("not a picture at all\n") << "";
        QTest::newRow("png is not offered") << [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            noise(20, 20).save(&buffer, "PNG");
            return bytes;
        }() << "JPEG, GIF or BMP";
    }
    void refusesBrokenOrHostileSources()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, reason);
        const QString from = m_dir.write("bad.jpg", source);
        const QString to = path("out.jpg");
        const QString error = imaging::convertEx(from, to, 100, 75, false, 70);
        QVERIFY2(error.contains("bad.jpg"), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(entries(), QStringList({"bad.jpg"}));
    }

    // The first warning that means damage ends the decode, and the refusal
    // gives the decoder's own words for it; harmless warnings before it are
    // not what the refusal names.
    void refusesDamagedJpegsWithTheRealReason_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("reason");
        const QByteArray baseline = jpegBytes(noise(400, 300));
        const QByteArray progressive = jpegBytes(noise(400, 300), 90, true);
        const QByteArray small = jpegBytes(noise(16, 16));
        QTest::newRow("bytes flipped in the middle of the scan")
            << withScanBytesFlipped(baseline, 20000, 8) << "Corrupt JPEG data";
        QTest::newRow("bytes flipped in a progressive scan")
            << withScanBytesFlipped(progressive, 3000, 8) << "Corrupt JPEG data";
        QTest::newRow("cut just before the end marker") << baseline.left(baseline.size() - 2)
                                                        << "Premature end of JPEG file";
        QTest::newRow("progressive cut just before the end marker")
            << progressive.left(progressive.size() - 2) << "Premature end of JPEG file";
        QTest::newRow("a few bytes claiming 193 x 31423 pixels")
            << withClaimedSize(small, 193, 31423) << "Corrupt JPEG data";
        QTest::newRow("unknown JFIF revision, then a height left to a DNL marker")
            << withJfifVersion(withClaimedSize(small, 16, 0), 2) << "DNL";
        QTest::newRow("scan data left over after the picture ended") << [&small] {
            // A whole second picture's scan glued to the first one's.
            const int end = int(small.size()) - 2;
            const int scan = int(small.indexOf("\xff\xda"));
            const int data = scan + 2 + ((uchar(small[scan + 2]) << 8) | uchar(small[scan + 3]));
            return small.left(end) + small.mid(data, end - data) + small.right(2);
        }() << "extraneous bytes";
    }
    void refusesDamagedJpegsWithTheRealReason()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, reason);
        const QString from = m_dir.write("bad.jpg", source);
        const QString error = imaging::convertEx(from, path("out.jpg"), 100, 75, false, 70);
        QVERIFY2(error.startsWith(QStringLiteral("The picture \"%1\" cannot be converted: ").arg(from)),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(!error.contains("JFIF"), qPrintable(error));
        QCOMPARE(entries(), QStringList({"bad.jpg"}));
    }

    // Warnings that leave every pixel right do not stop a conversion.
    void convertsJpegsWithHarmlessWarnings_data()
    {
        QTest::addColumn<QByteArray>("source");
        const QByteArray jpeg = jpegBytes(quarters(128, 64));
        QTest::newRow("unknown JFIF revision") << withJfifVersion(jpeg, 2);
        QTest::newRow("stray bytes between header segments") << jpeg.left(20) + QByteArray(7, '\x55') + jpeg.mid(20);
        QTest::newRow("two stray bytes after the scan")
            << jpeg.left(jpeg.size() - 2) + QByteArray("\x12\x34", 2) + jpeg.right(2);
        QTest::newRow("trailing data after the end marker") << jpeg + QByteArray(300, '\x01');
    }
    void convertsJpegsWithHarmlessWarnings()
    {
        QFETCH(QByteArray, source);
        const QString from = m_dir.write("odd.jpg", source);
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 64, 32, false, 70), QString());
        QVERIFY(near(QImage(path("out.jpg")).pixelColor(4, 4), quarterColour(0)));
    }

    // The bound is on what decoding holds, not on the size claimed: a 108
    // megapixel photo decodes at an eighth into little memory.
    void convertsA108MegapixelJpeg()
    {
        const QString from = path("phone.jpg");
        QVERIFY(writeLargeJpeg(from, 12000, 9000, false));
        const QString to = path("out.jpg");
        QCOMPARE(imaging::convertEx(from, to, 750, 563, false, 70), QString());
        QCOMPARE(QImageReader(to).size(), QSize(750, 563));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        qInfo("12000 x 9000 JPEG converted; peak resident memory of the test process: %ld MB", usage.ru_maxrss / 1024);
    }

    void refusesHeadersNeedingGigabytes_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("width");
        QTest::newRow("progressive claiming 65000 x 65000")
            << withClaimedSize(jpegBytes(noise(64, 64), 90, true), 65000, 65000) << 100;
        QTest::newRow("baseline claiming 65000 x 65000, asked for its full size")
            << withClaimedSize(jpegBytes(noise(64, 64)), 65000, 65000) << 60000;
    }
    void refusesHeadersNeedingGigabytes()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, width);
        const QString from = m_dir.write("forged.jpg", source);
        const QString error = imaging::convertEx(from, path("out.jpg"), width, 100, false, 70);
        QVERIFY2(error.contains("forged.jpg") && error.contains("65000 x 65000") && error.contains("MB of memory"),
                 qPrintable(error));
        QCOMPARE(entries(), QStringList({"forged.jpg"}));
    }

    // Writing: a result is whole or not there at all.
    void refusesAFullDisk_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing an earlier result") << true;
    }
    void refusesAFullDisk()
    {
        QFETCH(bool, replacing);
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(600, 400)));
        const QByteArray earlier("an earlier result");
        if (replacing)
            m_dir.write("out.jpg", earlier);
        QString error;
        {
            // Room for a little over half the result.
            FileSizeLimit limit(40'000);
            QVERIFY(limit.isActive());
            error = imaging::convertEx(from, path("out.jpg"), 300, 200, false, 95);
        }
        QVERIFY2(error.contains("out.jpg") && error.contains("the disk is full"), qPrintable(error));
        QCOMPARE(entries(), replacing ? QStringList({"in.jpg", "out.jpg"}) : QStringList({"in.jpg"}));
        if (replacing)
            QCOMPARE(readFile(path("out.jpg")), earlier);
        // The same conversion with room enough writes the whole picture.
        QCOMPARE(imaging::convertEx(from, path("out.jpg"), 300, 200, false, 95), QString());
        QVERIFY(QFileInfo(path("out.jpg")).size() > 40'000);
        QVERIFY(!QImage(path("out.jpg")).isNull());
    }

    // Opened only if it is a regular file: reading a FIFO waits for a writer
    // for ever, and a device never ends.
    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("FIFO") << "pipe.jpg";
        QTest::newRow("link to a FIFO") << "pipelink.jpg";
        QTest::newRow("link to a device") << "zero.jpg";
    }
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, name);
        QCOMPARE(mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0644), 0);
        QVERIFY(QFile::link(path("pipe.jpg"), path("pipelink.jpg")));
        QVERIFY(QFile::link("/dev/zero", path("zero.jpg")));
        const QString error = imaging::convertEx(path(name), path("out.jpg"), 10, 10, false, 70);
        QVERIFY2(error.contains(name) && error.contains("not a regular file"), qPrintable(error));
        QVERIFY(!QFileInfo::exists(path("out.jpg")));
    }

    void namesWhyAFileCannotBeOpened()
    {
        const QString from = m_dir.write("secret.jpg", jpegBytes(noise(50, 50)));
        QVERIFY(QFile::setPermissions(from, QFileDevice::WriteOwner));
        QString error;
        // As root the permissions are not checked; a thread whose file
        // system identity is another user's meets them as a user would.
        std::thread asUser([&] {
            const bool root = geteuid() == 0;
            if (root)
                setfsuid(65534);
            error = imaging::convertEx(from, path("out.jpg"), 10, 10, false, 70);
            if (root)
                setfsuid(0);
        });
        asUser.join();
        QVERIFY2(error.contains("secret.jpg") && error.contains("cannot be opened: Permission denied"),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(path("out.jpg")));
    }

    // One component instance is called from several threads at once: each
    // result is the same, byte for byte, as when the pictures come one at a
    // time.
    void convertsOnSeveralThreadsAlike()
    {
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            noise(300, 200).save(&buffer, "BMP");
        }
        const QByteArray baseline = jpegBytes(noise(900, 600));
        const QList<QByteArray> sources{
            baseline,
            jpegBytes(noise(900, 600), 90, true),
            withCameraExif(jpegBytes(quarters(600, 400)), {"Camtek", "P7", "2025:07:14 18:03:27", 6, 600, 400, true}),
            cmykJpeg(200, 100, 10, 20, 30, 40, true),
            gif(120, 90, {QList<int>(120 * 90, 1)}, {Qt::red, Qt::blue}),
            bmp,
            baseline.left(baseline.size() / 2), // refused alike
        };
        QStringList inputs;
        for (int i = 0; i < sources.size(); ++i)
            inputs << m_dir.write(QStringLiteral("in%1.bin").arg(i), sources[i]);
        auto convertAll = [&](const QString &prefix, QStringList *outcomes) {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < inputs.size(); ++i) {
                    const QString to = path(QStringLiteral("%1-%2-%3.jpg").arg(prefix).arg(i).arg(round));
                    const QString error = imaging::convertEx(inputs[i], to, 150, 100, false, 70);
                    outcomes->append(error.isEmpty() ? QString::fromLatin1(readFile(to).toBase64())
                                                     : error.section(':', 1));
                }
            }
        };
        QStringList alone;
        convertAll("alone", &alone);
        QStringList together[4];
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(convertAll, QStringLiteral("thread%1").arg(t), &together[t]);
        for (std::thread &thread : threads)
            thread.join();
        for (const QStringList &outcomes : together)
            QVERIFY(outcomes == alone);
        // Logging still works afterwards (overlapping warning traps once made it loop for ever).
        qWarning("after the threads");
    }

    void refusesSizesOutOfRange_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("zero height") << 500 << 0;
        QTest::newRow("zero width") << 0 << 10;
        QTest::newRow("negative") << -1 << 5;
        QTest::newRow("too wide") << 65501 << 1;
        QTest::newRow("too high") << 1 << 65501;
        QTest::newRow("too many pixels") << 65500 << 65500;
    }
    void refusesSizesOutOfRange()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(50, 50)));
        const QString error = imaging::convertEx(from, path("out.jpg"), width, height, false, 70);
        QVERIFY2(error.contains("in.jpg") && error.contains(QString::number(width)), qPrintable(error));
        QCOMPARE(entries(), QStringList({"in.jpg"}));
    }

    void refusesAMissingSourceOrFolder()
    {
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(50, 50)));
        QString error = imaging::convertEx(path("gone.jpg"), path("out.jpg"), 10, 10, false, 70);
        QVERIFY2(error.contains("gone.jpg") && error.contains("does not exist"), qPrintable(error));
        error = imaging::convertEx(from, path("klein/out.jpg"), 10, 10, false, 70);
        QVERIFY2(error.contains("klein") && error.contains("does not exist"), qPrintable(error));
        error = imaging::convertEx(from, m_dir.path(), 10, 10, false, 70);
        QVERIFY2(error.contains("folder"), qPrintable(error));
        QCOMPARE(entries(), QStringList({"in.jpg"}));
        QVERIFY(!QFileInfo::exists(path("klein")));
    }

    void replacesAnExistingDestinationOnlyOnSuccess()
    {
        const QByteArray earlier("an earlier result");
        const QString to = m_dir.write("out.jpg", earlier);
        const QByteArray broken = jpegBytes(noise(300, 200));
        const QString bad = m_dir.write("bad.jpg", broken.left(broken.size() / 2));
        QVERIFY(!imaging::convertEx(bad, to, 30, 20, false, 70).isEmpty());
        QCOMPARE(readFile(to), earlier);
        QCOMPARE(entries(), QStringList({"bad.jpg", "out.jpg"}));

        const QString good = m_dir.write("good.jpg", broken);
        QCOMPARE(imaging::convertEx(good, to, 30, 20, false, 70), QString());
        QCOMPARE(QImageReader(to).size(), QSize(30, 20));
        QCOMPARE(entries(), QStringList({"bad.jpg", "good.jpg", "out.jpg"}));
    }

    // Damaged files of every kind: each call either writes a complete picture
    // of the asked size or refuses with a sentence and leaves nothing behind.
    void mutatedFilesAreConvertedWholeOrRefused()
    {
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            noise(60, 40).save(&buffer, "BMP");
        }
        const QList<QByteArray> seeds{jpegBytes(noise(120, 90)), jpegBytes(noise(120, 90), 90, true),
                                      withExifOrientation(jpegBytes(quarters(64, 48)), 6),
                                      cmykJpeg(40, 30, 10, 20, 30, 40, true),
                                      gif(50, 40, {QList<int>(2000, 1), QList<int>(2000, 0)}, {Qt::red, Qt::blue}, 0),
                                      bmp};
        QRandomGenerator random(7);
        const QString from = path("in.jpg");
        const QString to = path("out.jpg");
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = seeds[random.bounded(int(seeds.size()))];
            for (int change = 1 + random.bounded(6); change > 0 && !bytes.isEmpty(); --change) {
                const int at = random.bounded(int(bytes.size()));
                switch (random.bounded(3)) {
                case 0: bytes[at] = char(random.bounded(256)); break;
                case 1: bytes[at] = char(bytes[at] ^ (1 << random.bounded(8))); break;
                default: bytes.truncate(at); break;
                }
            }
            QVERIFY(writeFile(from, bytes));
            const QSize size(1 + random.bounded(200), 1 + random.bounded(200));
            const QString error = imaging::convertEx(from, to, size.width(), size.height(), false, 70);
            if (error.isEmpty()) {
                QCOMPARE(QImageReader(to).size(), size);
                QVERIFY(QFile::remove(to));
            } else {
                QVERIFY2(error.contains("in.jpg"), qPrintable(error));
            }
            QCOMPARE(entries(), QStringList({"in.jpg"}));
        }
    }

    void writesAtTheGivenQuality()
    {
        const QString from = m_dir.write("in.jpg", jpegBytes(noise(400, 400), 100));
        QCOMPARE(imaging::convertEx(from, path("low.jpg"), 200, 200, false, 10), QString());
        QCOMPARE(imaging::convertEx(from, path("high.jpg"), 200, 200, false, 95), QString());
        QVERIFY(QFileInfo(path("low.jpg")).size() * 3 < QFileInfo(path("high.jpg")).size());
        QVERIFY(!imaging::convertEx(from, path("x.jpg"), 200, 200, false, 101).isEmpty());
        QVERIFY(!imaging::convertEx(from, path("x.jpg"), 200, 200, false, -1).isEmpty());
        QVERIFY(!QFileInfo::exists(path("x.jpg")));
    }
};

QTEST_MAIN(TestConvertEx)
#include "tst_convertex.moc"
