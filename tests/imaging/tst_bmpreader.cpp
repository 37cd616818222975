// The BMP reader over generated headers of every kind it takes, and over the
// damaged and forged files it must refuse.
#include "DecodeBudget.h"
#include "PictureDecoder.h"
#include "PictureFixtures.h"
#include "PictureLoader.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>

#include <thread>
#include <vector>

using namespace fixtures;

namespace {

// The colours of a small picture, top row first.
using Pixels = QList<QRgb>;

// Sixteen fixed colours shared by the palette samples, the run-length data and their expected
// pixels. Index 0 is the colour that skipped run-length pixels are expected to take.
const QList<QRgb> kPalette{qRgb(10, 20, 30), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                           qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(128, 128, 128),
                           qRgb(1, 2, 3), qRgb(40, 50, 60), qRgb(70, 80, 90), qRgb(100, 110, 120),
                           qRgb(130, 140, 150), qRgb(160, 170, 180), qRgb(190, 200, 210), qRgb(255, 255, 255)};

// Reads pixel() row by row, so the list matches the top-row-first order of the expected lists.
Pixels pixelsOf(const QImage &image)
{
    Pixels pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels += image.pixel(x, y);
    return pixels;
}

// Hex colours joined by spaces, for the failure message when two pixel lists differ.
QString describe(const Pixels &pixels)
{
    QStringList names;
    for (QRgb pixel : pixels)
        names += QString::number(pixel, 16);
    return names.join(' ');
}

// A 5 x 3 picture (rows padded differently at every depth) at the given depth
// and header: the stored values and the colours they stand for.
struct Sample {
    // values are what bmpRows stores, and colours are what a reader should produce for them, in
    // the same order. palette stays empty above 8 bits.
    QList<quint32> values;
    Pixels colours;
    QList<QRgb> palette;
};

// Builds 15 pixels, with i running from 0 to 14 in row order, using a rule chosen by depth.
Sample sampleAt(int bitsPerPixel)
{
    Sample sample;
    const int count = 5 * 3;
    for (int i = 0; i < count; ++i) {
        switch (bitsPerPixel) {
        case 1:
        case 4:
        case 8: {
            const int entries = bitsPerPixel == 1 ? 2 : 16;
            // Steps of 7 through 16 entries give 15 distinct indices, while at 1 bit the index
            // alternates 1, 0. For i = 2, (2*7 + 3) % 16 = 1, which is red.
            const int index = (i * 7 + 3) % entries;
            sample.values += quint32(index);
            sample.colours += kPalette[index];
            break;
        }
        case 16: { // 5-5-5: 0, 16 and 31 become 0, 132 and 255
            static const int levels[] = {0, 16, 31};
            static const int eight[] = {0, 132, 255};
            // Each channel takes one of three levels. For example, i = 5 gives r = 2, g = 1, b =
            // 0, so the value is 31 << 10 | 16 << 5 = 32256 and the colour is (255, 132, 0).
            const int r = i % 3, g = (i / 3) % 3, b = (i / 9) % 3;
            sample.values += quint32(levels[r] << 10 | levels[g] << 5 | levels[b]);
            sample.colours += qRgb(eight[r], eight[g], eight[b]);
            break;
        }
        case 24:
        case 32: {
            // For example, i = 14 gives (238, 73, 226).
            const QRgb colour = qRgb(17 * i, 255 - 13 * i, (i * 71) % 256);
            // The fourth byte of a plain 32-bit pixel is unused, not alpha.
            sample.values += (colour & 0xffffff) | (bitsPerPixel == 32 ? 0x5a000000u : 0u);
            // The expected colours are opaque, so a reader that took 0x5a as alpha would fail the
            // comparison.
            sample.colours += colour;
            break;
        }
        }
    }
    // Only 2 or 16 entries are stored even at 8 bits, so the 8-bit case also carries a short
    // palette.
    if (bitsPerPixel <= 8)
        sample.palette = kPalette.mid(0, bitsPerPixel == 1 ? 2 : 16);
    return sample;
}

// Names data rows by info header size. Any size not listed, such as 124, is reported as V5.
QString headerName(int infoSize)
{
    switch (infoSize) {
    case 12: return QStringLiteral("OS/2 1.x");
    case 16: return QStringLiteral("OS/2 2.x short");
    case 64: return QStringLiteral("OS/2 2.x");
    case 40: return QStringLiteral("info");
    case 52: return QStringLiteral("V2");
    case 56: return QStringLiteral("V3");
    case 108: return QStringLiteral("V4");
    default: return QStringLiteral("V5");
    }
}

// Run-length data, byte by byte.
QByteArray runs(std::initializer_list<int> bytes)
{
    QByteArray data;
    for (int byte : bytes)
        data += char(byte);
    return data;
}

// Peak resident size from getrusage. It never drops, so a difference between two readings shows
// only new growth.
long peakMemoryKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestBmpReader : public QObject {
    Q_OBJECT

private:
    // Holds every file written here; names such as masks.bmp are reused across data rows.
    FixtureFolder m_dir;

    // Reads the file whole (the target does not ask for any reduction) and
    // checks that the batch's measurement gives the same size.
    imaging::DecodedPicture readWhole(const QString &file)
    {
        imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(65500, 65500), fixtures::decodeBudget());
        if (picture.error.isEmpty()) {
            // LoadPicture measures in himetric units. Converted back to pixels, the measurement
            // must equal the decoded size exactly, or the read counts as a failure whose error
            // carries the measured size.
            const picture::Extent extent = picture::LoadPicture(file);
            const QSize measured(picture::himetricToPixels(extent.widthHimetric),
                                 picture::himetricToPixels(extent.heightHimetric));
            if (!extent.ok || measured != picture.image.size())
                picture.error = QStringLiteral("measured %1 x %2 (%3)")
                                    .arg(measured.width())
                                    .arg(measured.height())
                                    .arg(extent.error);
        }
        return picture;
    }

    void compareColours(const QString &file, const QSize &size, const Pixels &expected)
    {
        const imaging::DecodedPicture picture = readWhole(file);
        // The error is compared first, so a refusal shows its sentence rather than a size
        // mismatch.
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.size(), size);
        const Pixels actual = pixelsOf(picture.image);
        QVERIFY2(actual == expected, qPrintable(describe(actual) + " instead of " + describe(expected)));
    }

private slots:
    // Every header kind at every depth it allows, rows stored either way up.
    void readsEveryHeaderDepthAndRowOrder_data()
    {
        // Header size 12 skips top-down, and the OS/2 sizes skip 16 and 32 bits, so this gives 4 +
        // 8 + 8 + 60 = 80 rows.
        QTest::addColumn<int>("infoSize");
        QTest::addColumn<int>("bitsPerPixel");
        QTest::addColumn<bool>("topDown");
        for (int infoSize : {12, 16, 64, 40, 52, 56, 108, 124}) {
            const bool os2 = infoSize == 12 || infoSize == 16 || infoSize == 64;
            for (int bits : {1, 4, 8, 16, 24, 32}) {
                if (os2 && (bits == 16 || bits == 32))
                    continue; // OS/2 knows only palettes and 24 bits
                for (bool topDown : {false, true}) {
                    if (infoSize == 12 && topDown)
                        continue; // its height is unsigned
                    QTest::addRow("%s, %d bits, %s", qPrintable(headerName(infoSize)), bits,
                                  topDown ? "top-down" : "bottom-up")
                        << infoSize << bits << topDown;
                }
            }
        }
    }
    void readsEveryHeaderDepthAndRowOrder()
    {
        QFETCH(int, infoSize);
        QFETCH(int, bitsPerPixel);
        QFETCH(bool, topDown);
        const Sample sample = sampleAt(bitsPerPixel);
        BmpLayout layout;
        layout.infoSize = infoSize;
        layout.width = 5;
        // A negative height marks top-down rows, and bmpRows is told to store them in the same
        // order.
        layout.height = topDown ? -3 : 3;
        layout.bitsPerPixel = bitsPerPixel;
        layout.palette = sample.palette;
        layout.pixels = bmpRows(5, 3, bitsPerPixel, sample.values, topDown);
        compareColours(m_dir.write("picture.bmp", bmp(layout)), QSize(5, 3), sample.colours);
    }

    // A 2 x 2 picture per mask; every channel scaled exactly to 8 bits.
    void honoursAnyContiguousMask_data()
    {
        QTest::addColumn<int>("infoSize");
        QTest::addColumn<int>("bitsPerPixel");
        QTest::addColumn<int>("compression");
        QTest::addColumn<QList<quint32>>("masks");
        QTest::addColumn<QList<quint32>>("values");
        QTest::addColumn<Pixels>("colours");
        // Shifts each channel to its mask's lowest set bit, and a zero mask contributes nothing.
        // For red in 10-10-10-2, the mask 0x3ff00000 has 20 trailing zeros, so 1023 becomes
        // 0x3ff00000.
        auto pack = [](const QList<quint32> &masks, std::initializer_list<quint32> channels) {
            quint32 value = 0;
            int i = 0;
            for (quint32 channel : channels) {
                value |= masks[i] ? channel << qCountTrailingZeroBits(masks[i]) : 0;
                ++i;
            }
            return value;
        };
        {
            const QList<quint32> masks{0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000};
            // Expected values round channel * 255 / max to the nearest integer: 512 of 1023 gives
            // 128, 100 of 1023 gives 25, and alpha 1 of 3 gives 85. This row passes compression 6;
            // most others pass 3.
            QTest::newRow("10-10-10-2") << 40 << 32 << 6 << masks
                                        << QList<quint32>{pack(masks, {1023, 0, 0, 3}), pack(masks, {0, 1023, 0, 3}),
                                                          pack(masks, {0, 0, 1023, 3}), pack(masks, {512, 256, 100, 1})}
                                        << Pixels{qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255),
                                                  qRgba(128, 64, 25, 85)};
        }
        {
            const QList<quint32> masks{0xffe00000, 0x001ffc00, 0x000003ff};
            // 1000 of 2047 rounds to 125 and 511 of 1023 to 127, so the channels need not share a
            // width.
            QTest::newRow("11-11-10") << 40 << 32 << 3 << masks
                                      << QList<quint32>{pack(masks, {2047, 0, 0}), pack(masks, {0, 2047, 0}),
                                                        pack(masks, {0, 0, 1023}), pack(masks, {1000, 1024, 511})}
                                      << Pixels{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(125, 128, 127)};
        }
        {
            const QList<quint32> masks{0x0001, 0x03fe, 0x0c00, 0xf000};
            // A 56-byte V3 header carries an alpha mask here. 256 of 511 gives 128 and alpha 5 of
            // 15 gives 85.
            QTest::newRow("1-9-2-4") << 56 << 16 << 3 << masks
                                     << QList<quint32>{pack(masks, {1, 0, 0, 15}), pack(masks, {0, 511, 0, 15}),
                                                       pack(masks, {0, 0, 3, 15}), pack(masks, {1, 256, 1, 5})}
                                     << Pixels{qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255),
                                               qRgba(255, 128, 85, 85)};
        }
        {
            const QList<quint32> masks{0xe000, 0x1ff8, 0x0007};
            // 3 of 7 gives 109, 500 of 1023 gives 125, and 4 of 7 gives 146.
            QTest::newRow("3-10-3") << 40 << 16 << 3 << masks
                                    << QList<quint32>{pack(masks, {7, 0, 0}), pack(masks, {0, 1023, 0}),
                                                      pack(masks, {0, 0, 7}), pack(masks, {3, 500, 4})}
                                    << Pixels{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(109, 125, 146)};
        }
        {
            const QList<quint32> masks{0xfe000000, 0x01ffff80, 0x0000007f};
            // An 18-bit green channel is wider than the eight output bits. 131072 of 262143 gives
            // 128, and 64 of 127 gives 129.
            QTest::newRow("7-18-7") << 52 << 32 << 3 << masks
                                    << QList<quint32>{pack(masks, {127, 0, 0}), pack(masks, {0, 262143, 0}),
                                                      pack(masks, {0, 0, 127}), pack(masks, {64, 131072, 1})}
                                    << Pixels{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(129, 128, 2)};
        }
        {
            const QList<quint32> masks{0xf800, 0x07e0, 0x001f};
            QTest::newRow("5-6-5 in a V5 header") << 124 << 16 << 3 << masks
                                                  << QList<quint32>{pack(masks, {31, 0, 0}), pack(masks, {0, 63, 0}),
                                                                    pack(masks, {0, 0, 31}), pack(masks, {16, 32, 16})}
                                                  << Pixels{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                                            qRgb(132, 130, 132)};
        }
        {
            const QList<quint32> masks{0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
            // Every stored alpha value is zero, so the pictures are expected to be fully opaque.
            QTest::newRow("alpha zero everywhere means unused") << 108 << 32 << 3 << masks
                                                   << QList<quint32>{0x00ff0000, 0x0000ff00, 0x000000ff, 0x00102030}
                                                   << Pixels{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                                             qRgb(0x10, 0x20, 0x30)};
        }
        {
            const QList<quint32> masks{0x000000ff, 0x0000ff00, 0x00ff0000, 0};
            // Masks can order the channels any way. The last pixel, 0x00302010, reads red 0x10
            // from its low byte.
            QTest::newRow("red and blue swapped") << 40 << 32 << 3 << masks
                                                  << QList<quint32>{0x000000ff, 0x0000ff00, 0x00ff0000, 0x00302010}
                                                  << Pixels{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                                            qRgb(0x10, 0x20, 0x30)};
        }
    }
    void honoursAnyContiguousMask()
    {
        QFETCH(int, infoSize);
        QFETCH(int, bitsPerPixel);
        QFETCH(int, compression);
        QFETCH(QList<quint32>, masks);
        QFETCH(QList<quint32>, values);
        QFETCH(Pixels, colours);
        // Each mask row is checked with its rows stored both ways up.
        for (bool topDown : {false, true}) {
            BmpLayout layout;
            layout.infoSize = infoSize;
            layout.width = 2;
            layout.height = topDown ? -2 : 2;
            layout.bitsPerPixel = bitsPerPixel;
            layout.compression = quint32(compression);
            layout.masks = masks;
            layout.pixels = bmpRows(2, 2, bitsPerPixel, values, topDown);
            compareColours(m_dir.write("masks.bmp", bmp(layout)), QSize(2, 2), colours);
        }
    }

    // Old files store fewer palette entries than the depth allows; their
    // pixels name only those (one naming more is refused as damaged).
    void readsShortPalettes_data()
    {
        QTest::addColumn<int>("infoSize");
        QTest::addColumn<quint32>("coloursUsed");
        QTest::newRow("OS/2 1.x with three 3-byte entries") << 12 << 0u;
        QTest::newRow("info header using three entries") << 40 << 3u;
        QTest::newRow("V5 header using three entries") << 124 << 3u;
    }
    void readsShortPalettes()
    {
        QFETCH(int, infoSize);
        QFETCH(quint32, coloursUsed);
        BmpLayout layout;
        layout.infoSize = infoSize;
        layout.width = 3;
        layout.height = 2;
        layout.bitsPerPixel = 8;
        layout.coloursUsed = coloursUsed;
        layout.palette = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
        // The pixels use only indices 0 to 2, all within the three stored entries.
        layout.pixels = bmpRows(3, 2, 8, {0, 1, 2, 2, 1, 0}, false);
        const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
        compareColours(m_dir.write("palette.bmp", bmp(layout)), QSize(3, 2), {red, green, blue, blue, green, red});
    }

    // Run-length data that skips pixels or ends early leaves them the first
    // palette entry: the same picture on every read.
    void definesEveryRunLengthPixel_data()
    {
        QTest::addColumn<int>("bitsPerPixel");
        QTest::addColumn<bool>("topDown");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Pixels>("colours");
        // o is palette entry 0, which skipped pixels must read as. Tracing rle8 whole bottom up:
        // 4, 1 fills the bottom row red and 0, 0 ends it; 2, 2 and 2, 3 give green, green, blue,
        // blue; 0, 4 then stores 1 2 3 4 as red, green, blue, yellow on the top row; 0, 1 ends the
        // picture.
        const QRgb o = kPalette[0], r = kPalette[1], g = kPalette[2], b = kPalette[3], y = kPalette[4];
        // 4 x 3 pictures; stored rows bottom first.
        QTest::newRow("rle8 whole") << 8 << false
                                    << runs({4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1})
                                    << Pixels{r, g, b, y, g, g, b, b, r, r, r, r};
        // The same bytes with a negative height fill rows top first, so the expected list is the
        // bottom-up one with its rows reversed.
        QTest::newRow("rle8 whole, top-down") << 8 << true
                                              << runs({4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1})
                                              << Pixels{r, r, r, r, g, g, b, b, r, g, b, y};
        // Ending the picture after one row leaves the two rows above it all o.
        QTest::newRow("rle8 ends after one row") << 8 << false << runs({4, 2, 0, 1})
                                                 << Pixels{o, o, o, o, o, o, o, o, g, g, g, g};
        // Each row ends after fewer than four pixels, and the rest of each row stays o.
        QTest::newRow("rle8 row ends early") << 8 << false << runs({1, 3, 0, 0, 2, 4, 0, 0, 3, 1, 0, 1})
                                             << Pixels{r, r, r, o, y, y, o, o, b, o, o, o};
        // From x 1, the escape 0, 2, 2, 1 moves two pixels right and one row up, so green lands at
        // x 3 of the middle row.
        QTest::newRow("rle8 moves ahead") << 8 << false << runs({1, 1, 0, 2, 2, 1, 1, 2, 0, 1})
                                          << Pixels{o, o, o, o, o, o, o, g, r, o, o, o};
        // The row is full after four pixels, and its 0, 0 moves on by one row only, not two.
        QTest::newRow("rle8 run to the row's end, then its end of line")
            << 8 << false << runs({1, 4, 3, 4, 0, 0, 0, 1}) << Pixels{o, o, o, o, o, o, o, o, y, y, y, y};
        // Three stored bytes are followed by one padding 0 to reach an even count. That byte is
        // skipped, and then 1, 4 puts yellow at x 3.
        QTest::newRow("rle8 stored pixels, odd count padded") << 8 << false << runs({0, 3, 1, 2, 3, 0, 1, 4, 0, 1})
                                                              << Pixels{o, o, o, o, o, o, o, o, r, g, b, y};
        // Three rows, each closed by 0, 0, form the whole picture with no 0, 1 after them.
        QTest::newRow("rle8 end of line on the last row needs no end mark")
            << 8 << false << runs({4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0}) << Pixels{b, b, b, b, g, g, g, g, r, r, r, r};
        // At 4 bits a run alternates its byte's two nibbles: 4, 0x12 gives red, green, red, green,
        // and 3, 0x40 gives yellow, o, yellow.
        QTest::newRow("rle4 whole") << 4 << false
                                    << runs({4, 0x12, 0, 0, 4, 0x33, 0, 0, 3, 0x40, 1, 0x20, 0, 1})
                                    << Pixels{y, o, y, g, b, b, b, b, r, g, r, g};
        // The three nibbles 1, 2, 3 fill two bytes, 0x12 and 0x30, an even count that needs no
        // padding. The fourth pixel is never written.
        QTest::newRow("rle4 stored pixels, odd count padded") << 4 << false
                                                              << runs({0, 3, 0x12, 0x30, 0, 0, 0, 1})
                                                              << Pixels{o, o, o, o, o, o, o, o, r, g, b, o};
        QTest::newRow("rle4 ends early") << 4 << false << runs({2, 0x44, 0, 1})
                                         << Pixels{o, o, o, o, o, o, o, o, y, y, o, o};
        // 0, 2, 3, 1 moves to x 3 of the middle row, where 1, 0x20 puts a single green.
        QTest::newRow("rle4 moves ahead") << 4 << false << runs({0, 2, 3, 1, 1, 0x20, 0, 1})
                                          << Pixels{o, o, o, o, o, o, o, g, o, o, o, o};
    }
    void definesEveryRunLengthPixel()
    {
        QFETCH(int, bitsPerPixel);
        QFETCH(bool, topDown);
        QFETCH(QByteArray, data);
        QFETCH(Pixels, colours);
        BmpLayout layout;
        layout.width = 4;
        layout.height = topDown ? -3 : 3;
        layout.bitsPerPixel = bitsPerPixel;
        // Compression 1 is 8-bit run-length and 2 is 4-bit, as in runLengthBmp.
        layout.compression = bitsPerPixel == 8 ? 1 : 2;
        layout.palette = kPalette;
        layout.pixels = data;
        QByteArray bytes = bmp(layout);
        const QString file = m_dir.write("runs.bmp", bytes);
        compareColours(file, QSize(4, 3), colours);
        compareColours(file, QSize(4, 3), colours); // and again, identical
        // The data tells where it ends, whatever sizes the header gives it
        // and the file.
        for (quint32 claimed : {0u, 1u, 1'000'000u}) {
            // Offset 14 + 20 is the info header's image-size field, and offset 2 is the file
            // header's file size. Both are overwritten with 0, 1 and a million in turn.
            qToLittleEndian<quint32>(claimed, bytes.data() + 14 + 20);
            qToLittleEndian<quint32>(claimed, bytes.data() + 2);
            compareColours(m_dir.write("sized.bmp", bytes), QSize(4, 3), colours);
        }
    }

    void readsADibByItsName()
    {
        const Sample sample = sampleAt(24);
        BmpLayout layout;
        layout.width = 5;
        layout.height = -3;
        layout.pixels = bmpRows(5, 3, 24, sample.values, true);
        // Without the 14-byte file header, the bytes begin with the info header.
        layout.fileHeader = false;
        compareColours(m_dir.write("clipboard.dib", bmp(layout)), QSize(5, 3), sample.colours);
        // The extension is matched regardless of case.
        compareColours(m_dir.write("CLIPBOARD.DIB", bmp(layout)), QSize(5, 3), sample.colours);
        // Without the name, a header-less file is nothing anyone could tell.
        const imaging::DecodedPicture named = imaging::decodeUpright(m_dir.write("clipboard.bmp", bmp(layout)), QSize(5, 3), fixtures::decodeBudget());
        // The same header-less bytes under a .bmp name are refused as not a picture.
        QVERIFY2(named.error.contains("clipboard.bmp") && named.error.contains("not a picture"),
                 qPrintable(named.error));
        // A .dib must start with an info header of a size we know.
        const imaging::DecodedPicture text = imaging::decodeUpright(m_dir.write("note.dib", "hello, not a picture"), QSize(5, 3), fixtures::decodeBudget());
        QVERIFY2(text.error.contains("note.dib"), qPrintable(text.error));
    }

    // A large picture is averaged down while it is read, to no less than
    // twice the target: each output pixel is the mean of its block.
    void averagesLargePicturesDownWhileReading()
    {
        const QString file = m_dir.write("big.bmp", [] {
            QList<quint32> values;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x)
                    values += (x + y) % 2 ? 0xff0000u : 0x0000ffu; // a red and blue checkerboard
            BmpLayout layout;
            layout.width = 400;
            layout.height = 300;
            layout.pixels = bmpRows(400, 300, 24, values, false);
            return bmp(layout);
        }());
        // For a 50 x 40 target, a factor of 4 would give 100 x 75, below twice the target's height
        // of 80, so the reader takes 3.
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(50, 40), fixtures::decodeBudget());
        QCOMPARE(picture.error, QString());
        QCOMPARE(picture.image.size(), QSize(134, 100)); // 1/3: 400/3 rounded up, 300/3
        // A 3 x 3 block holds 5 of one colour and 4 of the other.
        QCOMPARE(picture.image.pixel(0, 0), qRgb(113, 0, 142));
        // Blue's 5 of 9 gives 142 and red's 4 of 9 gives 113; the next block starts on red, so the
        // shares swap. Because 400 = 133 * 3 + 1, column 133 covers x 399 alone, which is red,
        // blue, red over three rows and gives 170 and 85.
        QCOMPARE(picture.image.pixel(1, 0), qRgb(142, 0, 113));
        // The last column averages the one column left over.
        QCOMPARE(picture.image.pixel(133, 0), qRgb(170, 0, 85));
    }

    void refusesDamagedOrForgedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const Sample sample = sampleAt(24);
        BmpLayout whole;
        whole.width = 5;
        whole.height = 3;
        whole.pixels = bmpRows(5, 3, 24, sample.values, false);
        const QByteArray good = bmp(whole);
        // Each row pairs a file with a phrase its refusal must contain. The good 5 x 3 file is the
        // base of most rows.
        QTest::newRow("pixels cut off") << good.left(good.size() - 5) << "the file is cut off";
        QTest::newRow("header cut off") << good.left(30) << "cut off inside its header";
        QByteArray unknownHeader = good;
        // Byte 14 is the low byte of the info header's size field.
        unknownHeader[14] = char(44);
        QTest::newRow("header of an unknown size") << unknownHeader << "44 bytes";
        BmpLayout layout = whole;
        layout.bitsPerPixel = 7;
        QTest::newRow("7 bits a pixel") << bmp(layout) << "7 bits";
        layout = whole;
        layout.width = 0;
        QTest::newRow("no width") << bmp(layout) << "size";
        layout = whole;
        // The lowest 32-bit height has no positive counterpart, so it cannot stand for a top-down
        // picture of that many rows.
        layout.height = std::numeric_limits<qint32>::min();
        QTest::newRow("the lowest height") << bmp(layout) << "size";
        layout = whole;
        layout.bitsPerPixel = 32;
        layout.compression = 3;
        // The red mask 0x00ff00ff has a gap between its two byte-wide parts.
        layout.masks = {0x00ff00ff, 0x0000ff00, 0x000000ff};
        QTest::newRow("mask in two pieces") << bmp(layout) << "not one block";
        layout.masks = {0, 0, 0};
        QTest::newRow("empty masks") << bmp(layout) << "empty";
        layout = whole;
        // Compression 4 is refused as an embedded JPEG, and compression 3 under the 64-byte OS/2
        // header is refused as Huffman.
        layout.compression = 4;
        QTest::newRow("embedded JPEG") << bmp(layout) << "JPEG";
        layout = whole;
        layout.infoSize = 64;
        layout.compression = 3;
        QTest::newRow("OS/2 Huffman") << bmp(layout) << "Huffman";
        layout = whole;
        layout.compression = 1;
        QTest::newRow("run-length at 24 bits") << bmp(layout) << "run-length";
        layout = whole;
        layout.bitsPerPixel = 8;
        layout.compression = 1;
        layout.palette = kPalette;
        // These three stop partway through: after a run with no end mark, inside a move's two
        // bytes, and inside four stored pixels.
        layout.pixels = runs({4, 1, 0, 0, 4, 2});
        QTest::newRow("run-length data cut off") << bmp(layout) << "cut off";
        layout.pixels = runs({4, 1, 0, 0, 0, 2, 1});
        QTest::newRow("run-length move cut off") << bmp(layout) << "cut off";
        layout.pixels = runs({4, 1, 0, 0, 0, 4, 1, 2});
        QTest::newRow("run-length stored pixels cut off") << bmp(layout) << "cut off";
        // Damage that would come out garbled: refused with what is wrong.
        layout.pixels = runs({9, 4, 0, 0, 0, 1});
        // A run of 9 in a row 5 wide goes 4 past the edge, and 5 stored pixels from x 2 end 2 past
        // it.
        QTest::newRow("run past the right edge") << bmp(layout) << "runs 4 pixels past the right edge in row 1";
        layout.pixels = runs({2, 1, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1});
        QTest::newRow("stored pixels past the right edge") << bmp(layout) << "runs 2 pixels past the right edge";
        layout.pixels = runs({2, 1, 0, 2, 4, 0, 0, 1});
        // A move of 4 from x 2 ends at 6, past width 5.
        QTest::newRow("move past the right edge") << bmp(layout) << "moves past the edge";
        layout.pixels = runs({2, 1, 0, 2, 0, 3, 0, 1});
        // A move of 3 rows up from the bottom row lands past the last of 3 rows.
        QTest::newRow("move past the last row") << bmp(layout) << "moves past the edge";
        layout.palette = kPalette.mid(0, 3);
        layout.pixels = runs({5, 3, 0, 1});
        QTest::newRow("run-length pixels past the palette")
            << bmp(layout) << "name colour 3, past the end of its palette of 3 colours";
        layout = whole;
        layout.bitsPerPixel = 4;
        layout.palette = kPalette.mid(0, 2);
        // The last pixel names entry 15 of a two-entry palette.
        layout.pixels = bmpRows(5, 3, 4, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 15}, false);
        QTest::newRow("pixels past the palette")
            << bmp(layout) << "name colour 15, past the end of its palette of 2 colours";
        layout = whole;
        layout.width = 65000;
        layout.height = 65000;
        layout.bitsPerPixel = 32;
        layout.compression = 6; // with alpha: read whole, not averaged down
        layout.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
        QTest::newRow("more than memory allows") << bmp(layout) << "megapixels";
    }
    void refusesDamagedOrForgedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString file = m_dir.write("bad.bmp", bytes);
        const imaging::DecodedPicture picture = imaging::decodeUpright(file, QSize(5, 3), fixtures::decodeBudget());
        // Every refusal starts with the same sentence naming the file and comes with no image.
        QVERIFY2(picture.error.startsWith(QStringLiteral("The picture \"%1\" cannot be converted: ").arg(file)),
                 qPrintable(picture.error));
        QVERIFY2(picture.error.contains(reason), qPrintable(picture.error));
        QVERIFY(picture.image.isNull());
    }

    // Damaged files of every kind the reader takes: each read either gives a
    // whole picture of the measured size, the same on every read, or refuses.
    void mutatedFilesReadTheSameEveryTimeOrAreRefused()
    {
        QList<QByteArray> seeds;
        // Two 24 x 16 run-length seeds, whose rows mix runs, a move, stored pixels and line ends,
        // with one extra move after row 9. The rest are 5 x 3 pictures over four header sizes and
        // four depths, for 16 seeds in all.
        for (int bits : {8, 4}) {
            BmpLayout layout;
            layout.width = 24;
            layout.height = 16;
            layout.bitsPerPixel = bits;
            layout.compression = bits == 8 ? 1 : 2;
            layout.palette = kPalette;
            for (int row = 0; row < 16; ++row) {
                layout.pixels += runs({5, 0x12, 0, 2, 3, 0, 0, 4, 0x34, 0x56, 0x78, 0x9a, 6, 0x33, 0, 0});
                if (row == 9)
                    layout.pixels += runs({0, 2, 4, 2});
            }
            layout.pixels += runs({0, 1});
            seeds += bmp(layout);
        }
        for (int infoSize : {12, 16, 52, 124}) {
            for (int bits : {1, 8, 24, 32}) {
                if (infoSize < 40 && bits == 32)
                    continue;
                const Sample sample = sampleAt(bits);
                BmpLayout layout;
                layout.infoSize = infoSize;
                layout.width = 5;
                // Only the 12-byte header stores its rows bottom up, since it cannot be top-down.
                layout.height = infoSize == 12 ? 3 : -3;
                layout.bitsPerPixel = bits;
                layout.palette = sample.palette;
                layout.pixels = bmpRows(5, 3, bits, sample.values, infoSize != 12);
                seeds += bmp(layout);
            }
        }
        // A fixed seed makes the 800 mutated files the same on every run.
        QRandomGenerator random(11);
        const QString file = m_dir.filePath("mutated.bmp");
        int read = 0, refused = 0;
        for (int round = 0; round < 800; ++round) {
            const QByteArray bytes = mutated(seeds[random.bounded(int(seeds.size()))], random);
            QVERIFY(writeFile(file, bytes));
            // Two reads of the same file must agree in both error and image.
            const imaging::DecodedPicture first = readWhole(file);
            const imaging::DecodedPicture second = readWhole(file);
            QCOMPARE(second.error, first.error);
            QCOMPARE(second.image, first.image);
            if (first.error.isEmpty())
                ++read;
            else
                ++refused;
        }
        qInfo("%d mutated files read, %d refused", read, refused);
    }

    // The readers keep no state between calls: several threads reading at
    // once get what one thread gets.
    void readsFromSeveralThreadsAtOnce()
    {
        QStringList files;
        for (int bits : {4, 8}) {
            BmpLayout layout;
            layout.width = 4;
            layout.height = 3;
            layout.bitsPerPixel = bits;
            layout.compression = bits == 8 ? 1 : 2;
            layout.palette = kPalette;
            layout.pixels = runs({3, 0x12, 0, 0, 0, 2, 1, 1, 2, 0x34, 0, 1});
            files += m_dir.write(QStringLiteral("runs%1.bmp").arg(bits), bmp(layout));
        }
        const Sample sample = sampleAt(16);
        BmpLayout plain;
        plain.width = 5;
        plain.height = -3;
        plain.bitsPerPixel = 16;
        plain.pixels = bmpRows(5, 3, 16, sample.values, true);
        files += m_dir.write("plain.bmp", bmp(plain));
        files += m_dir.write("cut.bmp", bmp(plain).chopped(4));
        GifLayout frame;
        frame.screen = QSize(9, 7);
        frame.frame = QRect(2, 3, 4, 2);
        frame.palette = {Qt::red, Qt::blue};
        frame.pixels = {0, 1, 1, 0, 1, 0, 0, 1};
        frame.minimumCodeSize = 1;
        files += m_dir.write("frame.gif", gif(frame));

        // Single-threaded results are the reference for all four threads' 25 rounds.
        QList<imaging::DecodedPicture> expected;
        for (const QString &file : files)
            expected += imaging::decodeUpright(file, QSize(100, 100), fixtures::decodeBudget());
        constexpr int kThreads = 4, kRounds = 25;
        std::vector<int> mismatches(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < kRounds; ++round) {
                    for (int i = 0; i < files.size(); ++i) {
                        const imaging::DecodedPicture picture = imaging::decodeUpright(files[i], QSize(100, 100), fixtures::decodeBudget());
                        if (picture.error != expected[i].error || picture.image != expected[i].image)
                            ++mismatches[size_t(t)];
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(mismatches, std::vector<int>(kThreads, 0));
        // Index 3 is cut.bmp, four bytes short. Its reference is a refusal, so the threads compare
        // errors as well as images.
        QVERIFY(!expected[3].error.isEmpty());
    }

    // 1,246 bytes claiming 40 x 2,228,254 pixels: refused before any pixel
    // memory is taken.
    void refusesRunLengthDataTooShortForItsSize()
    {
        BmpLayout layout;
        layout.width = 40;
        layout.height = 2'228'254;
        layout.bitsPerPixel = 8;
        layout.compression = 1;
        layout.palette = kPalette.mid(0, 16);
        // 281 rows of 40 pixels plus end marks make 1128 data bytes. With 118 header and palette
        // bytes that is 1246, far short of 2,228,254 rows.
        layout.pixels = runs({40, 1, 0, 0}).repeated(281) + runs({0, 0, 0, 1});
        const QByteArray forged = bmp(layout);
        QCOMPARE(forged.size(), 1246);
        const long before = peakMemoryKB();
        const imaging::DecodedPicture picture = imaging::decodeUpright(m_dir.write("forged.bmp", forged), QSize(40, 100), fixtures::decodeBudget());
        qInfo("peak memory %ld KB before, %ld KB after", before, peakMemoryKB());
        QVERIFY2(picture.error.contains("run-length data can describe"), qPrintable(picture.error));
        // Peak growth stays under 20 MB, whereas a buffer for the claimed 89 million pixels would
        // far exceed that.
        QVERIFY(peakMemoryKB() - before < 20 * 1024);
    }
};

QTEST_MAIN(TestBmpReader)
#include "tst_bmpreader.moc"
