// The HEIF (HEIC and AVIF), PNG, WebP and TIFF readers: one table a format of
// pictures read upright and on white, compared in pixels with what was
// written (lossless kinds) or with the format's own reference decoder (lossy
// kinds), and one of cut, damaged and oversized files refused with their
// reason. Every row also checks that the batch's measurement gives the
// decoded size and that the dry run (CheckEx) agrees with the conversion.
#include "ConvertEx.h"
#include "DecodeBudget.h"
#include "FormatFixtures.h"
#include "PictureDecoder.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"
#include "Upright.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace fixtures;

Q_DECLARE_METATYPE(fixtures::TiffLayout)

namespace {

// A picture with a different colour in each corner and a soft edge, so that
// a turn, a mirror or a wrong channel order shows.
QImage corners(int width, int height)
{
    QImage image = quarters(width, height);
    for (int x = 0; x < width; ++x)
        image.setPixelColor(x, 0, QColor(x * 255 / width, 128, 255 - x * 255 / width));
    return image;
}

QImage translucent(const QImage &image, int alpha)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), x < result.width() / 2 ? alpha : 255);
    }
    return result;
}

QSize measured(const QString &path)
{
    const picture::Extent extent = picture::LoadPicture(path);
    if (!extent.ok)
        return QSize();
    return QSize(picture::himetricToPixels(extent.widthHimetric), picture::himetricToPixels(extent.heightHimetric));
}

// The TIFF (little-endian, strips) with its first strip's offset pointing
// past the end of the file.
QByteArray stripPastTheEnd(QByteArray tiff)
{
    const quint32 directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
    for (int i = 0; i < entries; ++i) {
        const char *entry = tiff.constData() + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) != 273) // StripOffsets
            continue;
        const quint32 count = qFromLittleEndian<quint32>(entry + 4);
        const quint32 at = count == 1 ? directory + 2 + 12 * i + 8 : qFromLittleEndian<quint32>(entry + 8);
        qToLittleEndian(quint32(tiff.size() + 1000), tiff.data() + at);
    }
    return tiff;
}

struct Outcome {
    QString error;
    QString check;
    bool written = false;
};

// The conversion and its dry run of the file into out.jpg of the folder.
Outcome convertAndCheck(const QString &file, const QString &folder, const QSize &size)
{
    const QString destination = folder + QStringLiteral("/out.jpg");
    QFile::remove(destination);
    Outcome outcome;
    outcome.check = imaging::checkEx(file, destination, size.width(), size.height(), false, 85, decodeBudget());
    outcome.error = imaging::convertEx(file, destination, size.width(), size.height(), false, 85, decodeBudget());
    outcome.written = QFile::exists(destination);
    return outcome;
}

} // namespace

class TestFormatReaders : public QObject {
    Q_OBJECT

private:
    FixtureFolder m_dir;

    // Decodes the file and compares it on white with expected, turned by
    // orientation; also the measurement and the dry run.
    void compareDecoded(const QString &file, const QImage &expectedStored, int orientation, int tolerance)
    {
        const QImage expected = imaging::upright(expectedStored, orientation);
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, expected.size(), decodeBudget());
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.size(), expected.size());
        const int difference = largestDifference(picture.image, expected);
        QVERIFY2(difference <= tolerance, qPrintable(QStringLiteral("differs by %1").arg(difference)));
        QCOMPARE(measured(file), expected.size());
        const Outcome outcome = convertAndCheck(file, m_dir.path(), expected.size());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.check, QString());
        QVERIFY(outcome.written);
    }

    // A refused file: the reason in the sentence, nothing written, and the
    // dry run saying the same when the header shows it.
    void compareRefused(const QString &file, const QString &reason, bool fromHeader)
    {
        const Outcome outcome = convertAndCheck(file, m_dir.path(), QSize(16, 12));
        QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
        QVERIFY(outcome.error.contains(file));
        QVERIFY(!outcome.written);
        QCOMPARE(outcome.check, fromHeader ? outcome.error : QString());
    }

    QString made(const QString &name, const QByteArray &bytes) { return m_dir.write(name, bytes); }

    void needTools(const QStringList &names)
    {
        for (const QString &name : names) {
            if (toolPath(name).isEmpty())
                QSKIP(qPrintable(name + QStringLiteral(" is not installed")));
        }
    }

    // The reference decoder's picture of file, read from the PNG it writes.
    QImage reference(const QString &decoder, const QString &file)
    {
        const QString png = file + QStringLiteral(".reference.png");
        QString why;
        const QStringList arguments = decoder == QLatin1String("dwebp") ? QStringList{file, QStringLiteral("-o"), png}
                                                                        : QStringList{file, png};
        if (!runTool(toolPath(decoder), arguments, &why))
            qWarning("%s", qPrintable(why));
        return QImage(png);
    }

private slots:
    // ---- PNG ----
    void pngPictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<int>("orientation");
        const QImage picture = corners(24, 16);
        QImage palette = picture.convertToFormat(QImage::Format_Indexed8);
        QImage transparentPalette = palette;
        QList<QRgb> table = transparentPalette.colorTable();
        table[0] = qRgba(qRed(table[0]), qGreen(table[0]), qBlue(table[0]), 0);
        transparentPalette.setColorTable(table);
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("colour") << pngBytes(picture) << picture << 1;
        QTest::newRow("half transparent, on white") << pngBytes(translucent(picture, 100)) << translucent(picture, 100) << 1;
        QTest::newRow("fully transparent, white") << pngBytes(translucent(picture, 0)) << translucent(picture, 0) << 1;
        QTest::newRow("grey") << pngBytes(grey) << grey << 1;
        QTest::newRow("palette") << pngBytes(palette) << palette << 1;
        QTest::newRow("palette with a transparent entry") << pngBytes(transparentPalette) << transparentPalette << 1;
        QTest::newRow("16-bit") << pngBytes(picture.convertToFormat(QImage::Format_RGBA64)) << picture << 1;
        for (int orientation : {2, 3, 6, 8})
            QTest::addRow("eXIf orientation %d", orientation)
                << withPngExif(pngBytes(picture), exifBlock(orientation, false)) << picture << orientation;
        QTest::newRow("animated: the first frame")
            << animatedPng(pngBytes(picture), QImage(picture.size(), QImage::Format_ARGB32)) << picture << 1;
    }
    void pngPictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QImage, expected);
        QFETCH(int, orientation);
        compareDecoded(made(QStringLiteral("picture.png"), bytes), expected, orientation, 1);
    }

    // Interlaced rows come pass by pass; the picture is the same.
    void pngInterlaced()
    {
        needTools({QStringLiteral("convert")});
        const QImage picture = noise(37, 29);
        const QString plain = made(QStringLiteral("plain.png"), pngBytes(picture));
        const QString interlaced = m_dir.filePath(QStringLiteral("interlaced.png"));
        QString why;
        QVERIFY2(runTool(toolPath(QStringLiteral("convert")), {plain, QStringLiteral("-interlace"), QStringLiteral("PNG"), interlaced}, &why),
                 qPrintable(why));
        QVERIFY(readFile(interlaced).at(28) == 1); // the header's interlace method
        compareDecoded(interlaced, picture, 1, 0);
    }

    // Sixteen bits a channel reach the scaling: two values one apart in 16
    // bits, the same in 8, stay apart.
    void pngSixteenBitsAtFullPrecision()
    {
        QImage deep(4, 2, QImage::Format_RGBX64);
        for (int x = 0; x < 4; ++x) {
            deep.setPixelColor(x, 0, QColor::fromRgba64(1000, 2000, 3000));
            deep.setPixelColor(x, 1, QColor::fromRgba64(1001, 2000, 3000));
        }
        const QString file = made(QStringLiteral("deep.png"), pngBytes(deep));
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, deep.size(), decodeBudget());
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.depth(), 64);
        QCOMPARE(picture.image.pixelColor(0, 0).rgba64().red(), quint16(1000));
        QCOMPARE(picture.image.pixelColor(0, 1).rgba64().red(), quint16(1001));
    }

    void pngRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("fromHeader");
        const QByteArray png = pngBytes(noise(40, 30));
        const qsizetype data = pngDataOffset(png);
        QByteArray flipped = png;
        flipped[data + 20] = char(flipped[data + 20] ^ 0x55);
        QTest::newRow("cut in its data") << png.left(data + 40) << QStringLiteral("cut off before the end of its pixel data")
                                         << false;
        QTest::newRow("damaged data") << flipped << QStringLiteral("damaged") << false;
        QTest::newRow("cut in its header") << png.left(20) << QStringLiteral("cut off") << true;
        QTest::newRow("a header claiming 60000 x 60000") << pngClaiming(png, 60000, 60000)
                                                          << QStringLiteral("one picture may take in memory") << true;
        QTest::newRow("a header claiming 70000 pixels a side") << pngClaiming(png, 70000, 10)
                                                                << QStringLiteral("65535 pixels a side") << true;
    }
    void pngRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(bool, fromHeader);
        compareRefused(made(QStringLiteral("refused.png"), bytes), reason, fromHeader);
    }

    // ---- WebP ----
    void webpPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("lossless") << "lossless" << 1 << 0;
        QTest::newRow("lossy") << "lossy" << 1 << 3;
        QTest::newRow("lossy with alpha, on white") << "alpha" << 1 << 3;
        QTest::newRow("EXIF orientation 6") << "lossy" << 6 << 3;
        QTest::newRow("EXIF orientation 3") << "lossless" << 3 << 0;
        QTest::newRow("animated: the first frame") << "animated" << 1 << 3;
    }
    void webpPictures()
    {
        QFETCH(QString, kind);
        QFETCH(int, orientation);
        QFETCH(int, tolerance);
        needTools({QStringLiteral("cwebp"), QStringLiteral("dwebp"), QStringLiteral("webpmux"), QStringLiteral("img2webp")});
        const QImage picture = kind == QLatin1String("alpha") ? translucent(corners(40, 30), 90) : corners(40, 30);
        const QString source = made(QStringLiteral("source.png"), pngBytes(picture));
        QString file = m_dir.filePath(QStringLiteral("picture.webp"));
        QString why;
        if (kind == QLatin1String("animated")) {
            QImage clear(picture.size(), QImage::Format_ARGB32);
            clear.fill(Qt::transparent);
            const QString second = made(QStringLiteral("second.png"), pngBytes(clear));
            QVERIFY2(runTool(toolPath(QStringLiteral("img2webp")), {QStringLiteral("-lossy"), source, second, QStringLiteral("-o"), file}, &why), qPrintable(why));
        } else {
            QStringList arguments{QStringLiteral("-quiet"), source, QStringLiteral("-o"), file};
            if (kind == QLatin1String("lossless"))
                arguments.prepend(QStringLiteral("-lossless"));
            else
                arguments.prepend(QStringLiteral("-exact")), arguments.prepend(QStringLiteral("95")), arguments.prepend(QStringLiteral("-q"));
            QVERIFY2(runTool(toolPath(QStringLiteral("cwebp")), arguments, &why), qPrintable(why));
        }
        // The reference of the stored picture, before the EXIF chunk is
        // added; of an animation, dwebp's picture of its first frame.
        QString still = file;
        if (kind == QLatin1String("animated")) {
            still = m_dir.filePath(QStringLiteral("first.webp"));
            QVERIFY2(runTool(toolPath(QStringLiteral("webpmux")), {QStringLiteral("-get"), QStringLiteral("frame"), QStringLiteral("1"), file, QStringLiteral("-o"), still}, &why),
                     qPrintable(why));
        }
        const QImage stored = kind == QLatin1String("lossless") ? picture : reference(QStringLiteral("dwebp"), still);
        if (orientation != 1) {
            const QString exif = made(QStringLiteral("exif.bin"), exifBlock(orientation, false).mid(6));
            const QString turned = m_dir.filePath(QStringLiteral("turned.webp"));
            QVERIFY2(runTool(toolPath(QStringLiteral("webpmux")), {QStringLiteral("-set"), QStringLiteral("exif"), exif, file, QStringLiteral("-o"), turned}, &why), qPrintable(why));
            file = turned;
        }
        compareDecoded(file, stored, orientation, tolerance);
    }

    // A large still WebP asked for a small size is reduced by libwebp as it
    // decodes, to no less than one and a half times the size asked.
    void webpReducedWhileDecoding()
    {
        const QString file = made(QStringLiteral("large.webp"), webpLossless(quarters(400, 300)));
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(50, 37), decodeBudget());
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.size(), QSize(100, 75));
        QVERIFY(near(picture.image.pixelColor(10, 10), quarterColour(0), 8));
        QVERIFY(near(picture.image.pixelColor(90, 70), quarterColour(3), 8));
    }

    void webpRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("fromHeader");
        const QByteArray webp = webpLossless(noise(40, 30));
        QByteArray claimsMore = webp;
        qToLittleEndian(quint32(1) << 30, claimsMore.data() + 4);
        QByteArray flipped = webp;
        for (qsizetype i = 40; i < flipped.size() - 8; i += 7)
            flipped[i] = char(flipped[i] ^ 0xa5);
        QTest::newRow("cut in its data") << webp.left(webp.size() / 2) << QStringLiteral("cut off") << true;
        QTest::newRow("damaged data") << flipped << QStringLiteral("damaged") << false;
        QTest::newRow("cut in its header") << webp.left(16) << QStringLiteral("cut off") << true;
        QTest::newRow("a container claiming 1 GB") << claimsMore << QStringLiteral("more data than its 40 x 30 pixels")
                                                   << true;
    }
    void webpRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(bool, fromHeader);
        compareRefused(made(QStringLiteral("refused.webp"), bytes), reason, fromHeader);
    }

    // ---- TIFF ----
    void tiffPictures_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<TiffLayout>("layout");
        QTest::addColumn<int>("tolerance");
        using Kind = TiffLayout::Kind;
        const QImage picture = corners(37, 21);
        QTest::newRow("colour in strips") << picture << TiffLayout{Kind::Rgb, 8, false, 1, false, 1} << 0;
        QTest::newRow("colour in tiles") << picture << TiffLayout{Kind::Rgb, 8, true, 1, false, 1} << 0;
        QTest::newRow("alpha, on white") << translucent(picture, 80) << TiffLayout{Kind::Rgba, 8, false, 1, false, 1} << 1;
        QTest::newRow("premultiplied alpha, on white") << translucent(picture, 80) << TiffLayout{Kind::Rgba, 8, true, 1, true, 1} << 2;
        QTest::newRow("grey") << picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32)
                              << TiffLayout{Kind::Grey, 8, false, 1, false, 1} << 0;
        QTest::newRow("palette") << picture.convertToFormat(QImage::Format_Indexed8) << TiffLayout{Kind::Palette, 8, false, 1, false, 1} << 0;
        QTest::newRow("16-bit colour in tiles") << picture << TiffLayout{Kind::Rgb, 16, true, 1, false, 1} << 0;
        QTest::newRow("16-bit colour with alpha") << translucent(picture, 80) << TiffLayout{Kind::Rgba, 16, false, 1, false, 1} << 1;
        QTest::newRow("16-bit grey") << picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32)
                                     << TiffLayout{Kind::Grey, 16, false, 1, false, 1} << 0;
        for (int orientation : {2, 4, 5, 6, 7, 8})
            QTest::addRow("orientation %d", orientation) << picture << TiffLayout{Kind::Rgb, 8, false, orientation, false, 1} << 0;
        QTest::newRow("three pages: the first") << picture << TiffLayout{Kind::Rgb, 8, false, 1, false, 3} << 0;
    }
    void tiffPictures()
    {
        QFETCH(QImage, picture);
        QFETCH(TiffLayout, layout);
        QFETCH(int, tolerance);
        compareDecoded(made(QStringLiteral("picture.tif"), tiffBytes(picture, layout)), picture, layout.orientation, tolerance);
    }

    // Print ink comes out as the same ink in a print JPEG does: through lcms2
    // and the same press profile, so the colours agree closely.
    void tiffInkAsJpegInk_data()
    {
        QTest::addColumn<QList<int>>("ink");
        QTest::newRow("paper") << QList<int>{0, 0, 0, 0};
        QTest::newRow("cyan") << QList<int>{255, 0, 0, 0};
        QTest::newRow("red") << QList<int>{0, 230, 230, 0};
        QTest::newRow("a dark brown") << QList<int>{40, 120, 200, 90};
    }
    void tiffInkAsJpegInk()
    {
        QFETCH(QList<int>, ink);
        const QSize size(16, 8);
        QByteArray cmyk;
        for (int i = 0; i < size.width() * size.height(); ++i)
            for (int c : ink)
                cmyk += char(c);
        const QString tiff = made(QStringLiteral("ink.tif"), tiffBytes(QImage(size, QImage::Format_RGB32),
                                                                      TiffLayout{TiffLayout::Kind::Cmyk, 8, false, 1, false, 1}, cmyk));
        const QString jpeg = made(QStringLiteral("ink.jpg"), cmykJpeg(size.width(), size.height(), ink[0], ink[1], ink[2], ink[3], false));
        const imaging::DecodedPicture fromTiff = imaging::decodeUpright(tiff, size, decodeBudget());
        const imaging::DecodedPicture fromJpeg = imaging::decodeUpright(jpeg, size, decodeBudget());
        QCOMPARE(fromTiff.error, QString());
        QCOMPARE(fromJpeg.error, QString());
        QVERIFY2(near(fromTiff.image.pixelColor(4, 4), fromJpeg.image.pixelColor(4, 4), 3),
                 qPrintable(fromTiff.image.pixelColor(4, 4).name() + " " + fromJpeg.image.pixelColor(4, 4).name()));
        QCOMPARE(fromTiff.iccProfile, fromJpeg.iccProfile); // sRGB's, as the ink became sRGB
    }

    void tiffRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("fromHeader");
        const QByteArray tiff = tiffBytes(noise(40, 30), TiffLayout{});
        // libtiff writes the directory after the data: a cut file has none.
        QTest::newRow("cut") << tiff.left(tiff.size() / 3) << QStringLiteral("its header is damaged") << true;
        QTest::newRow("cut in its header") << tiff.left(6) << QStringLiteral("its header is damaged") << true;
        QTest::newRow("a strip past the end of the file") << stripPastTheEnd(tiff) << QStringLiteral("damaged or cut off")
                                                          << false;
    }
    void tiffRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(bool, fromHeader);
        compareRefused(made(QStringLiteral("refused.tif"), bytes), reason, fromHeader);
    }

    // A header claiming a picture too large for memory is refused before its
    // data is read, by the measurement and the conversion alike.
    void tiffTooLargeFromItsHeader()
    {
        QByteArray tiff = tiffBytes(noise(40, 30), TiffLayout{});
        // The first directory's width and length entries (tags 256, 257), little-endian SHORT or LONG values.
        const quint32 directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
        const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
        for (int i = 0; i < entries; ++i) {
            char *entry = tiff.data() + directory + 2 + 12 * i;
            const quint16 tag = qFromLittleEndian<quint16>(entry);
            if (tag == 256 || tag == 257) {
                qToLittleEndian(quint16(4), entry + 2); // LONG
                qToLittleEndian(quint32(1), entry + 4);
                qToLittleEndian(quint32(60000), entry + 8);
            }
        }
        const QString file = made(QStringLiteral("claims.tif"), tiff);
        compareRefused(file, QStringLiteral("one picture may take in memory"), true);
    }

    // ---- HEIF ----
    void heifPictures_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QSize>("upright");
        QTest::newRow("HEIC") << "heif-enc" << QStringList{"-q", "90"} << false << false << QSize(40, 30);
        QTest::newRow("HEIC with alpha, on white") << "heif-enc" << QStringList{"-q", "90"} << true << false << QSize(40, 30);
        QTest::newRow("HEIC of 10 bits") << "heif-enc" << QStringList{"-q", "90", "-b", "10"} << false << true << QSize(40, 30);
        QTest::newRow("AVIF") << "avifenc" << QStringList{"-s", "10"} << false << false << QSize(40, 30);
        QTest::newRow("AVIF turned a quarter") << "avifenc" << QStringList{"-s", "10", "--irot", "1"} << false << false << QSize(30, 40);
        QTest::newRow("AVIF mirrored") << "avifenc" << QStringList{"-s", "10", "--imir", "0"} << false << false << QSize(40, 30);
        QTest::newRow("AVIF with alpha, on white") << "avifenc" << QStringList{"-s", "10"} << true << false << QSize(40, 30);
        QTest::newRow("AVIF of 12 bits") << "avifenc" << QStringList{"-s", "10", "-d", "12"} << false << true << QSize(40, 30);
    }
    void heifPictures()
    {
        QFETCH(QString, encoder);
        QFETCH(QStringList, options);
        QFETCH(bool, alpha);
        QFETCH(bool, deep);
        QFETCH(QSize, upright);
        needTools({encoder, QStringLiteral("heif-convert")});
        QImage picture = alpha ? translucent(corners(40, 30), 90) : corners(40, 30);
        if (deep)
            picture = picture.convertToFormat(QImage::Format_RGBA64);
        const QString source = made(QStringLiteral("source.png"), pngBytes(picture));
        const QString file = m_dir.filePath(encoder == QLatin1String("avifenc") ? QStringLiteral("picture.avif")
                                                                                : QStringLiteral("picture.heic"));
        QFile::remove(file);
        QString why;
        const QStringList arguments = encoder == QLatin1String("avifenc") ? options + QStringList{source, file}
                                                                          : options + QStringList{source, QStringLiteral("-o"), file};
        QVERIFY2(runTool(toolPath(encoder), arguments, &why), qPrintable(why));
        // heif-convert applies the file's turn too: the reference is upright.
        const QImage expected = reference(QStringLiteral("heif-convert"), file);
        QCOMPARE(expected.size(), upright);
        compareDecoded(file, expected, 1, 2);
    }

    // Colours given only as code points (nclx) of Display P3 keep a profile
    // that says so; sRGB's code points need none.
    void heifColourCodes_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("profile");
        QTest::newRow("sRGB") << "1/13/6" << false;
        QTest::newRow("Display P3") << "12/13/6" << true;
        QTest::newRow("BT.2020, BT.709 curve") << "9/1/9" << true;
    }
    void heifColourCodes()
    {
        QFETCH(QString, codes);
        QFETCH(bool, profile);
        needTools({QStringLiteral("avifenc")});
        const QString source = made(QStringLiteral("source.png"), pngBytes(corners(40, 30)));
        const QString file = m_dir.filePath(QStringLiteral("coded.avif"));
        QFile::remove(file);
        QString why;
        QVERIFY2(runTool(toolPath(QStringLiteral("avifenc")), {QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("--cicp"), codes, source, file}, &why),
                 qPrintable(why));
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(40, 30), decodeBudget());
        QCOMPARE(picture.error, QString());
        QCOMPARE(!picture.iccProfile.isEmpty(), profile);
    }

    void heifRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("fromHeader");
        const QByteArray heic = smallHeic();
        // libheif checks where the data lies before any is decoded. (Flipped
        // bits in the data are concealed by the HEVC decoder, not refused.)
        QTest::newRow("HEIC cut in its data") << heic.left(heic.size() - 100) << QStringLiteral("cut off or damaged") << true;
        QTest::newRow("HEIC cut in its header") << heic.left(60) << QStringLiteral("cut off or damaged") << true;
        const QByteArray avif = smallAvif();
        QTest::newRow("AVIF cut in its data") << avif.left(avif.size() - 50) << QStringLiteral("cut off or damaged") << true;
        QTest::newRow("AVIF without its last box") << avif.left(avif.size() / 2) << QStringLiteral("cut off or damaged") << true;
    }
    void heifRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(bool, fromHeader);
        compareRefused(made(QStringLiteral("refused.heic"), bytes), reason, fromHeader);
    }

    // The written JPEG shows a transparent picture on white, eight or
    // sixteen bits a channel alike.
    void transparencyOnWhiteInTheOutput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QImage half(16, 16, QImage::Format_ARGB32);
        half.fill(QColor(0, 0, 0, 128));
        const QImage deepHalf = half.convertToFormat(QImage::Format_RGBA64);
        QTest::newRow("PNG, 8 bits") << "half.png" << pngBytes(half);
        QTest::newRow("PNG, 16 bits") << "half.png" << pngBytes(deepHalf);
        QTest::newRow("TIFF, 16 bits") << "half.tif" << tiffBytes(deepHalf, TiffLayout{TiffLayout::Kind::Rgba, 16, false, 1, false, 1});
        QTest::newRow("TIFF, 8 bits, premultiplied") << "half.tif" << tiffBytes(half, TiffLayout{TiffLayout::Kind::Rgba, 8, false, 1, true, 1});
        QTest::newRow("WebP") << "half.webp" << webpLossless(half);
    }
    void transparencyOnWhiteInTheOutput()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString file = made(name, bytes);
        const QString destination = m_dir.filePath(QStringLiteral("half.jpg"));
        QCOMPARE(imaging::convertEx(file, destination, 8, 8, false, 95, decodeBudget()), QString());
        const QColor written = QImage(destination).pixelColor(4, 4);
        // Black at half strength over white.
        QVERIFY2(near(written, QColor(127, 127, 127), 3), qPrintable(written.name()));
    }

    // ---- Metadata, for every kind ----
    void metadataKeptAndLeftOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray exif = exifBlock(1, true);
        const QImage picture = corners(24, 16);
        QTest::newRow("PNG eXIf") << "meta.png" << withPngExif(pngBytes(picture), exif);
        QTest::newRow("WebP EXIF") << "meta.webp" << QByteArray(); // made in the test by webpmux
    }
    void metadataKeptAndLeftOut()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QString file;
        if (bytes.isEmpty()) {
            needTools({QStringLiteral("webpmux")});
            const QString plain = made(QStringLiteral("plain.webp"), webpLossless(corners(24, 16)));
            const QString exif = made(QStringLiteral("exif.bin"), exifBlock(1, true).mid(6));
            file = m_dir.filePath(name);
            QString why;
            QVERIFY2(runTool(toolPath(QStringLiteral("webpmux")), {QStringLiteral("-set"), QStringLiteral("exif"), exif, plain, QStringLiteral("-o"), file}, &why), qPrintable(why));
        } else {
            file = made(name, bytes);
        }
        const QString destination = m_dir.filePath(QStringLiteral("meta.jpg"));
        struct Case {
            imaging::MetadataKept kept;
            bool exif;
            bool location;
        };
        for (const Case &c : {Case{imaging::MetadataKept::All, true, true}, Case{imaging::MetadataKept::WithoutLocation, true, false},
                              Case{imaging::MetadataKept::ColourProfileOnly, false, false}}) {
            QCOMPARE(imaging::convertEx(file, destination, 12, 8, false, 80, decodeBudget(), c.kept), QString());
            const ReadExif read = readExif(readFile(destination));
            QCOMPARE(read.valid, c.exif);
            QCOMPARE(read.tags.location, c.location);
            if (c.exif)
                QCOMPARE(read.tags.make, QStringLiteral("Phone"));
        }
    }
};

QTEST_MAIN(TestFormatReaders)
#include "tst_formatreaders.moc"
