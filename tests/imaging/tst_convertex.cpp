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

#include <filesystem>

using namespace fixtures;

class ConvertExTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString file = path(name);
        if (!writeFile(file, bytes))
            qFatal("cannot write the fixture %s", qPrintable(file));
        return file;
    }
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
        const QString from = write("in.jpg", source);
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
        const QString from = write("in.bin", source);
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
        const QString from = write("phone.jpg", withExifOrientation(jpegBytes(quarters(512, 256)), orientation));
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
        QVERIFY(!readFile(to).contains("Exif"));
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
            const QString from = write("print.jpg", cmykJpeg(64, 48, ink.c, ink.m, ink.y, ink.k, ycck));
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
        const QString from = write("adobe.jpg", jpegBytes(image));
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
        const QString from = write("anim.gif", gif(40, 30, {first, second}, palette, 2));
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
        const QString from = write("photo.jpg", original);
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
        const QString from = write("bad.jpg", source);
        const QString to = path("out.jpg");
        const QString error = imaging::convertEx(from, to, 100, 75, false, 70);
        QVERIFY2(error.contains("bad.jpg"), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(entries(), QStringList({"bad.jpg"}));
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
        const QString from = write("in.jpg", jpegBytes(noise(50, 50)));
        const QString error = imaging::convertEx(from, path("out.jpg"), width, height, false, 70);
        QVERIFY2(error.contains("in.jpg") && error.contains(QString::number(width)), qPrintable(error));
        QCOMPARE(entries(), QStringList({"in.jpg"}));
    }

    void refusesAMissingSourceOrFolder()
    {
        const QString from = write("in.jpg", jpegBytes(noise(50, 50)));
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
        const QString to = write("out.jpg", earlier);
        const QByteArray broken = jpegBytes(noise(300, 200));
        const QString bad = write("bad.jpg", broken.left(broken.size() / 2));
        QVERIFY(!imaging::convertEx(bad, to, 30, 20, false, 70).isEmpty());
        QCOMPARE(readFile(to), earlier);
        QCOMPARE(entries(), QStringList({"bad.jpg", "out.jpg"}));

        const QString good = write("good.jpg", broken);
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
        const QString from = write("in.jpg", jpegBytes(noise(400, 400), 100));
        QCOMPARE(imaging::convertEx(from, path("low.jpg"), 200, 200, false, 10), QString());
        QCOMPARE(imaging::convertEx(from, path("high.jpg"), 200, 200, false, 95), QString());
        QVERIFY(QFileInfo(path("low.jpg")).size() * 3 < QFileInfo(path("high.jpg")).size());
        QVERIFY(!imaging::convertEx(from, path("x.jpg"), 200, 200, false, 101).isEmpty());
        QVERIFY(!imaging::convertEx(from, path("x.jpg"), 200, 200, false, -1).isEmpty());
        QVERIFY(!QFileInfo::exists(path("x.jpg")));
    }
};

QTEST_MAIN(ConvertExTest)
#include "tst_convertex.moc"
