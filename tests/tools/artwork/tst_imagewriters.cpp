/*
 * Tests the artwork writers by writing pictures and reading them back. Each GIF is checked twice:
 * through Qt's reader, which tolerates faults, and through strictGifPixels, an LZW decoder that
 * rejects any malformed stream. A file that only Qt can read still fails. indexedImage builds
 * palette pictures from a seed, so each row is the same on every run, and compareReadBack checks
 * every pixel's colour and transparency. Further tests pin the 4-bit BMP layout, the refusal of
 * pictures a writer cannot encode, and ICO files with several sizes and partial alpha.
 */
#include "ImageWriters.h"

#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

QImage indexedImage(int width, int height, int colourCount, quint32 seed, bool noise = true)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    // Each colour steps its channels by 37, 91 and 151 modulo 256; colour 1 is (37, 104, 158).
    // Because 37 is odd, red alone keeps up to 256 colours distinct.
    for (int i = 0; i < colourCount; ++i)
        colours.append(qRgb((i * 37) % 256, (i * 91 + 13) % 256, (i * 151 + 7) % 256));
    image.setColorTable(colours);
    // A seeded generator makes the noise the same on every run.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, noise ? random.bounded(colourCount) : uint((x / 7 + y / 5) % colourCount));
    return image;
}

// Every pixel of `written` as the reader should give it back: its colour, or nothing where transparent.
void compareReadBack(const QImage &written, int transparentIndex, const QImage &read)
{
    QCOMPARE(read.size(), written.size());
    // Converted so that pixel() gives colour and alpha whatever format the reader returned.
    const QImage argb = read.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            const int index = written.pixelIndex(x, y);
            const QRgb got = argb.pixel(x, y);
            if (index == transparentIndex) {
                QVERIFY2(qAlpha(got) == 0, qPrintable(QStringLiteral("pixel %1,%2 not transparent").arg(x).arg(y)));
                continue;
            }
            const QRgb want = written.color(index);
            // The pixel must be fully opaque with every channel exact; a palette picture leaves no
            // room for rounding.
            if (qAlpha(got) != 255 || qRed(got) != qRed(want) || qGreen(got) != qGreen(want) || qBlue(got) != qBlue(want))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, want %4")
                                     .arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
        }
    }
}

// A decoder that, unlike Qt's, insists on a well-formed stream: codes of the right width up to an end
// code, and nothing after it. Returns the colour indexes, or nothing when the stream is faulty.
std::optional<QList<uchar>> strictGifPixels(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto byte = [&](qsizetype at) { return at < bytes.size() ? int(uchar(bytes[at])) : -1; };
    // Skips the 13-byte header and screen descriptor. When the top bit of byte 10 flags a global
    // colour table, it also skips 3 bytes for each of 2^(n+1) entries, where n is the low three
    // bits; n = 1 skips 12 bytes.
    qsizetype at = 13 + ((byte(10) & 0x80) ? 3 * (1 << ((byte(10) & 7) + 1)) : 0);
    // Skips at most one extension: its introducer and label, then length-led sub-blocks up to the
    // zero terminator.
    if (byte(at) == 0x21) {
        at += 2;
        while (byte(at) > 0)
            at += byte(at) + 1;
        ++at;
    }
    // Only an image descriptor may come next; anything else makes the stream faulty.
    if (byte(at) != 0x2C)
        return std::nullopt;
    // Skips the ten-byte image descriptor, separator included, to reach the minimum code size.
    at += 10;
    const int minCodeSize = byte(at++);
    QByteArray data;
    // Joins the data sub-blocks, each led by its length byte, until a zero length or the end of
    // the file.
    while (byte(at) > 0) {
        data.append(bytes.mid(at + 1, byte(at)));
        at += byte(at) + 1;
    }
    // The zero terminator must be followed by the trailer as the file's very last byte.
    if (byte(at) != 0 || byte(at + 1) != 0x3B || at + 2 != bytes.size())
        return std::nullopt;

    // With minimum code size n, codes below 2^n are colours, 2^n clears and 2^n + 1 ends; n = 2
    // gives clear 4 and end 5.
    const int clearCode = 1 << minCodeSize;
    const qsizetype totalBits = data.size() * 8;
    qsizetype bit = 0;
    // Takes bits least significant first and across byte boundaries, the order in which GIF packs
    // codes.
    const auto read = [&](int width) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((uchar(data[bit / 8]) >> (bit % 8)) & 1) << i;
        return code;
    };
    QList<QList<uchar>> table;
    // One single-colour string per colour code, plus placeholders for clear and end, so the first
    // new entry gets code 2^n + 2.
    const auto reset = [&] {
        table.clear();
        for (int i = 0; i < clearCode + 2; ++i)
            table.append(QList<uchar>{uchar(i)});
    };
    reset();
    int width = minCodeSize + 1;
    int previous = -1;
    QList<uchar> pixels;
    for (;;) {
        if (bit + width > totalBits)
            return std::nullopt; // ran out before the end code
        const int code = read(width);
        if (code == clearCode) {
            reset();
            width = minCodeSize + 1;
            previous = -1;
            continue;
        }
        if (code == clearCode + 1)
            break;
        QList<uchar> entry;
        // The first code after a clear must be a plain colour.
        if (previous < 0) {
            if (code >= clearCode)
                return std::nullopt;
            entry = table[code];
        } else if (code < table.size()) {
            entry = table[code];
            if (table.size() < 4096)
                table.append(table[previous] + QList<uchar>{entry.front()});
        } else if (code == table.size()) {
            entry = table[previous] + QList<uchar>{table[previous].front()};
            table.append(entry);
        } else {
            return std::nullopt;
        }
        pixels.append(entry);
        previous = code;
        // The width grows once the table fills every code of the current width, up to 12 bits.
        // With n = 2 the table starts at 6 entries and reading moves to 4 bits when it reaches 8.
        if (table.size() == (1 << width) && width < 12)
            ++width;
    }
    // After the end code, only zero padding within the last byte may remain. A whole spare byte or
    // a set bit fails the stream.
    if (totalBits - bit >= 8 || read(int(totalBits - bit)) != 0)
        return std::nullopt;
    return pixels;
}

QList<uchar> indexesOf(const QImage &image)
{
    // Row by row, the same order in which the decoder yields pixels.
    QList<uchar> indexes;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            indexes.append(uchar(image.pixelIndex(x, y)));
    return indexes;
}

} // namespace

class TestImageWriters : public QObject {
    Q_OBJECT

private slots:
    void gifRoundTrip_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("transparentIndex");
        // -1 means no colour is made transparent.
        QTest::newRow("one pixel") << indexedImage(1, 1, 2, 1) << -1;
        QTest::newRow("toggle, white transparent") << indexedImage(10, 10, 2, 2) << 0;
        QTest::newRow("four colours, odd size") << indexedImage(16, 15, 4, 3) << 3;
        QTest::newRow("three colours, palette padded") << indexedImage(33, 7, 3, 4) << 1;
        // Noise adds a table entry for nearly every pixel: the code width climbs to 12 bits.
        QTest::newRow("256 colours of noise") << indexedImage(64, 64, 256, 5) << 0;
        // Well past 4096 entries: the table is started again with a clear code, several times.
        QTest::newRow("table restarts") << indexedImage(300, 200, 256, 6) << -1;
        QTest::newRow("long runs") << indexedImage(200, 150, 5, 7, false) << 2;
    }

    void gifRoundTrip()
    {
        QFETCH(QImage, image);
        QFETCH(int, transparentIndex);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.gif"));
        QVERIFY(artwork::writeGif(image, path, transparentIndex));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("gif"));
        const QImage read = reader.read();
        QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
        compareReadBack(image, transparentIndex, read);
        // Qt's reader alone would pass a sloppy stream, so the strict decoder must also give
        // exactly the written indexes.
        QCOMPARE(strictGifPixels(path), std::optional(indexesOf(image)));
    }

    // Each length crosses the points where the code width grows, at the last code and before the end code.
    void gifRoundTripAtEveryLength()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("row.gif"));
        // One-row pictures of every length from 1 to 600 in three colours, each seeded by its
        // length.
        for (int length = 1; length <= 600; ++length) {
            const QImage image = indexedImage(length, 1, 3, quint32(length));
            QVERIFY(artwork::writeGif(image, path));
            compareReadBack(image, -1, QImage(path));
            QVERIFY(strictGifPixels(path) == indexesOf(image));
            // Failures inside compareReadBack return only from that helper, so this check stops
            // the loop and names the length.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("length %1").arg(length)));
        }
    }

    void gifRefusesWhatItCannotWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("refused.gif"));
        // Three refusals follow: a true-colour picture, a transparent index past the two-colour
        // table, and a pixel index past the table.
        QImage truecolour(4, 4, QImage::Format_RGB32);
        truecolour.fill(Qt::red);
        QVERIFY(!artwork::writeGif(truecolour, path));
        QVERIFY(!artwork::writeGif(indexedImage(4, 4, 2, 1), path, 2)); // no such colour to make transparent
        QImage outOfTable = indexedImage(4, 4, 2, 1);
        outOfTable.setColorCount(2);
        // The table stays at two colours while the first pixel is forced to index 5.
        outOfTable.scanLine(0)[0] = 5;
        QVERIFY(!artwork::writeGif(outOfTable, path));
        // No refused write may leave a file behind.
        QVERIFY(!QFile::exists(path));
    }

    void bmp4KeepsDepthAndPixels()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("toolbox.bmp"));
        const QImage image = indexedImage(15, 15, 16, 8); // odd width: the last byte holds one pixel
        QVERIFY(artwork::writeBmp4(image, path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        // Byte 28 is the bits-per-pixel field of the BMP info header.
        QCOMPARE(int(uchar(bytes[28])), 4); // bits per pixel
        // The size is a 14-byte file header, a 40-byte info header, 16 colours of 4 bytes, and 15
        // rows of 8 bytes, since 15 pixels at 4 bits need 7.5 bytes.
        QCOMPARE(bytes.size(), 14 + 40 + 64 + 8 * 15);
        compareReadBack(image, -1, QImage(path));
    }

    void bmp4RefusesMoreThanSixteenColours()
    {
        QTemporaryDir dir;
        QVERIFY(!artwork::writeBmp4(indexedImage(4, 4, 17, 9), dir.filePath(QStringLiteral("wide.bmp"))));
    }

    void icoKeepsEverySizeAndItsTransparency()
    {
        QList<QImage> images;
        // Each size gets a transparent two-pixel border and an opaque inner square whose colour
        // depends on the size.
        for (int size : {16, 32, 48}) {
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            for (int y = 2; y < size - 2; ++y)
                for (int x = 2; x < size - 2; ++x)
                    image.setPixel(x, y, qRgba(size * 4, 128, 255 - size, 255));
            image.setPixel(1, 1, qRgba(200, 0, 0, 128)); // half transparent survives as such
            images.append(image);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("icon.ico"));
        QVERIFY(artwork::writeIco(images, path));

        QImageReader reader(path);
        // All three sizes must be present in a single file.
        QCOMPARE(reader.imageCount(), 3);
        // Images are expected back in the order they were written.
        for (const QImage &written : images) {
            const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(read.size(), written.size());
            QCOMPARE(qAlpha(read.pixel(0, 0)), 0);
            QCOMPARE(read.pixel(5, 5), written.pixel(5, 5));
            QCOMPARE(qAlpha(read.pixel(1, 1)), 128);
            reader.jumpToNextImage();
        }
    }
};

QTEST_GUILESS_MAIN(TestImageWriters)
#include "tst_imagewriters.moc"
