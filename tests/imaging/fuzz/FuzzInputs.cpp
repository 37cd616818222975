/*
 * Builds the fuzz run's inputs. seeds() assembles valid pictures of many formats from the fixture
 * builders, together with runLengthBmp's hand-assembled run-length BMPs, and mutate() derives
 * damaged variants from them. Every random choice comes from the local Generator, which is seeded
 * only from the seed and mutation numbers, so a mutation is identified by those two numbers and
 * rebuilt byte for byte on any machine. The little-endian helpers write the BMP header fields that
 * runLengthBmp places in front of its data.
 */
#include "FuzzInputs.h"

#include "ColourFixtures.h"
#include "FormatFixtures.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <algorithm>

namespace fuzz {

namespace {

// Writes the low byte first, as BMP headers expect; bits above the sixteenth are dropped.
void appendLittle16(QByteArray &bytes, quint32 value)
{
    bytes += char(value & 0xff);
    bytes += char((value >> 8) & 0xff);
}

void appendLittle32(QByteArray &bytes, quint32 value)
{
    // Low half first, so 0x00010203 becomes the bytes 03 02 01 00.
    appendLittle16(bytes, value & 0xffff);
    appendLittle16(bytes, value >> 16);
}

QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    // QBuffer writes straight into bytes; a save that fails leaves them empty.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// splitmix64: small, fast and the same everywhere, unlike the standard engines' distributions.
class Generator {
public:
    explicit Generator(quint64 seed) : m_state(seed) {}
    // Each call advances the state by a fixed step and then mixes it, so the whole sequence
    // depends only on the seed.
    quint64 next()
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number in [0, bound); bound > 0.
    qsizetype below(qsizetype bound) { return qsizetype(next() % quint64(bound)); }

private:
    quint64 m_state;
};

} // namespace

QByteArray runLengthBmp(int bitsPerPixel, int width, int height)
{
    const bool fourBit = bitsPerPixel == 4;
    const int colours = fourBit ? 16 : 256;
    QByteArray data;
    auto pair = [&data](int first, int second) {
        data += char(first);
        data += char(second);
    };
    // Rows are stored bottom up. Row 0: one run over the whole row. Row 1:
    // an absolute run, then the rest as a run. Row 2: a skip to the next row
    // (the skipped pixels are left for the decoder to fill). Then runs of
    // changing colour up to the top, and end of picture.
    for (int row = 0; row < height; ++row) {
        // Colours change from row to row. Row 3 of an 8-bit picture uses (3*5+1) % 256 = 16. A
        // 4-bit run alternates two colours, here 16 % 16 = 0 and 3, packed as 0x03.
        const int colour = (row * 5 + 1) % colours;
        const int pairColour = fourBit ? (colour << 4) | ((colour + 3) % 16) : colour;
        // An absolute run of four stored pixels. The 8-bit form fills two pairs, so the count
        // stays even and needs no padding byte; the 4-bit form packs its four pixels into 0x12 and
        // 0x34.
        if (row == 1 && width >= 4) {
            pair(0, 4); // absolute: four pixels
            if (fourBit) {
                pair(0x12, 0x34);
            } else {
                pair(1, 2);
                pair(3, 4);
            }
            pair(width - 4, pairColour);
        } else if (row == 2 && row + 1 < height) {
            // Trace for width 20: ten pixels go on row 2. Escape 0, 2 with dx 0 and dy 1 then
            // keeps x at 10 on row 3, where a run of ten ends the row. Row 2's right half and row
            // 3's left half are never written.
            pair(width / 2, pairColour);
            data += char(0);
            data += char(2); // skip dx, dy
            pair(0, 1);
            ++row; // the skip lands on the next row, which the next run then ends
            pair(width - width / 2, pairColour);
        } else {
            pair(width, pairColour);
        }
        pair(0, 0); // end of line
    }
    pair(0, 1); // end of picture

    QByteArray bytes("BM");
    const quint32 paletteSize = quint32(colours) * 4;
    // The file header, the 40-byte info header, then four bytes per palette entry: 118 bytes for 4
    // bits and 1078 for 8 bits.
    const quint32 offset = 14 + 40 + paletteSize;
    // Fields follow the BMP file and info header order: file size, reserved, data offset, header
    // size, width, a positive height for bottom-up rows, one plane, depth, compression, data size,
    // two resolutions, colours used and important colours.
    appendLittle32(bytes, offset + quint32(data.size()));
    appendLittle32(bytes, 0);
    appendLittle32(bytes, offset);
    appendLittle32(bytes, 40);
    appendLittle32(bytes, quint32(width));
    appendLittle32(bytes, quint32(height));
    appendLittle16(bytes, 1);
    appendLittle16(bytes, quint32(bitsPerPixel));
    appendLittle32(bytes, fourBit ? 2 : 1); // BI_RLE4 or BI_RLE8
    appendLittle32(bytes, quint32(data.size()));
    appendLittle32(bytes, 2835);
    appendLittle32(bytes, 2835);
    appendLittle32(bytes, quint32(colours));
    appendLittle32(bytes, 0);
    // Palette colours are derived from the index alone, so every build gives the same bytes.
    for (int i = 0; i < colours; ++i) {
        bytes += char((i * 37) & 0xff); // blue, green, red, reserved
        bytes += char((i * 91) & 0xff);
        bytes += char((i * 53) & 0xff);
        bytes += char(0);
    }
    return bytes + data;
}

QList<Seed> seeds()
{
    using namespace fixtures;
    // The palette BMP, PNG and TIFF seeds share this indexed picture.
    QImage indexed = quarters(20, 14).convertToFormat(QImage::Format_Indexed8);
    // The first frame cycles indices 0, 1 and 2 along every row. The second alternates whole rows
    // of index 2 and index 1, so with the palette red, blue, green the two frames differ.
    QList<int> firstFrame(24 * 16), secondFrame(24 * 16);
    for (int i = 0; i < firstFrame.size(); ++i) {
        firstFrame[i] = i % 3;
        secondFrame[i] = (i / 24) % 2 == 0 ? 2 : 1;
    }
    QImage translucentQuarters = quarters(20, 14).convertToFormat(QImage::Format_ARGB32);
    // One translucent pixel keeps the alpha channel from being all opaque.
    translucentQuarters.setPixelColor(3, 3, QColor(10, 20, 30, 100));
    QList<Seed> all{
        {QStringLiteral("baseline.jpg"), jpegBytes(quarters(32, 24), 90)},
        {QStringLiteral("progressive.jpg"), jpegBytes(noise(24, 18), 80, true)},
        {QStringLiteral("turned.jpg"), withExifOrientation(jpegBytes(quarters(16, 24), 75), 6)},
        {QStringLiteral("cmyk.jpg"), cmykJpeg(16, 16, 10, 200, 30, 40, false)},
        // Its colour profile is read by lcms2: mutations reach the profile's tags.
        {QStringLiteral("profiled-ycck.jpg"),
         withIccProfile(inkPatchesJpeg({{0, 0, 0, 0}, {255, 40, 0, 10}}, 8, InkStorage::AdobeYcck), smallPressProfile())},
        {QStringLiteral("animated.gif"), gif(24, 16, {firstFrame, secondFrame}, {Qt::red, Qt::blue, Qt::green}, 2)},
        {QStringLiteral("truecolour.bmp"), bmpBytes(quarters(18, 12).convertToFormat(QImage::Format_RGB888))},
        {QStringLiteral("palette.bmp"), bmpBytes(indexed)},
        {QStringLiteral("rle8.bmp"), runLengthBmp(8, 20, 12)},
        {QStringLiteral("rle4.bmp"), runLengthBmp(4, 20, 12)},
        {QStringLiteral("alpha.png"), pngBytes(translucentQuarters)},
        {QStringLiteral("turned.png"), withPngExif(pngBytes(indexed), exifBlock(6, true))},
        {QStringLiteral("deep.png"), pngBytes(quarters(12, 10).convertToFormat(QImage::Format_RGBA64))},
        {QStringLiteral("animated.png"), animatedPng(pngBytes(quarters(12, 10)), noise(12, 10))},
        {QStringLiteral("lossless.webp"), webpLossless(translucentQuarters)},
        {QStringLiteral("strips.tif"), tiffBytes(quarters(18, 12), TiffLayout{})},
        {QStringLiteral("deep-tiles.tif"),
         tiffBytes(quarters(20, 18), TiffLayout{TiffLayout::Kind::Rgba, 16, true, 6, false, 2})},
        {QStringLiteral("palette.tif"), tiffBytes(indexed, TiffLayout{TiffLayout::Kind::Palette, 8, false, 1, false, 1})},
        {QStringLiteral("ink.tif"), tiffBytes(QImage(8, 6, QImage::Format_RGB32), TiffLayout{TiffLayout::Kind::Cmyk, 8, false, 1, false, 1},
                                              QByteArray(8 * 6 * 4, char(90)))},
    };
    // The HEIC and AVIF pictures come ready-made from the fixtures and go after the listed seeds.
    all.append({QStringLiteral("picture.heic"), smallHeic()});
    all.append({QStringLiteral("picture.avif"), smallAvif()});
    return all;
}

Mutation mutate(const QList<Seed> &seeds, int seedIndex, int index)
{
    // The seed index sits in the high 32 bits and the mutation index in the low ones, so each pair
    // gives its own repeatable sequence.
    Generator random((quint64(seedIndex) << 32) ^ quint64(index) ^ 0x5ca1ab1eULL);
    // Generator::below needs a positive bound, so every draw below size assumes a non-empty seed.
    QByteArray bytes = seeds[seedIndex].bytes;
    const qsizetype size = bytes.size();
    static const char extremes[] = {'\x00', '\xff', '\x7f', '\x80', '\x01', '\xfe'};

    // The kind cycles with index: mutation 7 is 7 % 5 = 2, a truncation.
    switch (index % 5) {
    case 0: {
        const int flips = 1 + int(random.below(8));
        for (int i = 0; i < flips; ++i)
            bytes[random.below(size)] ^= char(1 << random.below(8));
        return {bytes, QStringLiteral("%1 bits flipped").arg(flips)};
    }
    case 1: {
        // Sizes, offsets and counts live near the start.
        const int changes = 1 + int(random.below(4));
        // The window is the first 160 bytes, or the whole file if it is shorter. A run starting
        // near the window's end may spill up to three bytes past it.
        const qsizetype head = std::min<qsizetype>(size, 160);
        for (int i = 0; i < changes; ++i) {
            const qsizetype at = random.below(head);
            const qsizetype run = 1 + random.below(4);
            // One time in three the value is a random byte; otherwise it is one of the six
            // extremes.
            const char value = random.below(3) == 0 ? char(random.next()) : extremes[random.below(6)];
            for (qsizetype j = at; j < std::min(size, at + run); ++j)
                bytes[j] = value;
        }
        return {bytes, QStringLiteral("%1 header fields set to extreme values").arg(changes)};
    }
    case 2: {
        // keep is below size, so the result is always shorter and can be empty.
        const qsizetype keep = random.below(size);
        bytes.truncate(keep);
        return {bytes, QStringLiteral("cut off after %1 of %2 bytes").arg(keep).arg(size)};
    }
    case 3: {
        // The other seed may be this one, which splices a file with a shifted copy of itself.
        const int otherIndex = int(random.below(seeds.size()));
        const QByteArray &other = seeds[otherIndex].bytes;
        const qsizetype keep = random.below(size);
        const qsizetype from = random.below(other.size());
        // For example, keep 10 and from 5 give this seed's first 10 bytes followed by the other
        // seed's bytes from offset 5 to its end.
        bytes = bytes.left(keep) + other.mid(from);
        return {bytes, QStringLiteral("first %1 bytes, then %2 from byte %3 on").arg(keep).arg(seeds[otherIndex].name).arg(from)};
    }
    default: {
        const qsizetype at = random.below(size);
        // length lies in 1 to min(64, size - at), so the range never passes the end of the file.
        const qsizetype length = 1 + random.below(std::min<qsizetype>(64, size - at));
        if (random.below(2) == 0) {
            // Inserting the copy at the range's own start doubles the range in place.
            bytes.insert(at, bytes.mid(at, length));
            return {bytes, QStringLiteral("%1 bytes at %2 repeated").arg(length).arg(at)};
        }
        bytes.remove(at, length);
        return {bytes, QStringLiteral("%1 bytes at %2 cut out").arg(length).arg(at)};
    }
    }
}

} // namespace fuzz
