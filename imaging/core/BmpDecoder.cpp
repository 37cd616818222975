#include "BmpDecoder.h"

#include "ConversionMemory.h"
#include "PictureHeaders.h"
#include "ReducingCanvas.h"
#include "Refusal.h"
#include "SourceFile.h"

#include <QtEndian>

#include <array>
#include <cstring>
#include <vector>

namespace imaging {

namespace {

using picture::BmpHeader;

// Run-length data yields at most 255 pixels for two bytes; a picture claiming
// far more pixels than its data could describe is forged (or so damaged that
// nearly all of it would be the background colour).
constexpr qint64 kRunLengthPixelsPerByte = 1024;
// Run-length data takes at most two bytes a pixel and two a row (an end of
// line), with an end mark; more than this (say, endless moves by nothing) is
// not read.
qint64 runLengthDataLimit(qint64 width, qint64 height)
{
    return 2 * width * height + 4 * height + 64 * 1024;
}

// One colour channel under a contiguous mask, scaled exactly to 0..255.
class MaskedChannel {
public:
    MaskedChannel(quint32 mask, int absent) : m_mask(mask), m_absent(absent)
    {
        if (mask != 0) {
            m_shift = qCountTrailingZeroBits(mask);
            m_maximum = quint64(mask) >> m_shift;
        }
    }
    int operator()(quint32 pixel) const
    {
        if (m_mask == 0)
            return m_absent;
        const quint64 value = quint64(pixel & m_mask) >> m_shift;
        return int((value * 255 + m_maximum / 2) / m_maximum);
    }

private:
    quint32 m_mask;
    int m_absent;
    int m_shift = 0;
    quint64 m_maximum = 1;
};

// Turns stored rows into colours.
class RowConverter {
public:
    explicit RowConverter(const BmpHeader &header)
        : m_header(header), m_red(header.masks[0], 0), m_green(header.masks[1], 0), m_blue(header.masks[2], 0),
          m_alpha(header.masks[3], 255), m_paletteSize(int(header.palette.size()))
    {
        m_palette.fill(qRgb(0, 0, 0));
        for (int i = 0; i < m_paletteSize && i < int(m_palette.size()); ++i)
            m_palette[size_t(i)] = header.palette[i];
    }

    void convert(const uchar *stored, QRgb *row)
    {
        const int width = m_header.width;
        switch (m_header.bitsPerPixel) {
        case 1:
            for (int x = 0; x < width; ++x)
                row[x] = colour((stored[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                row[x] = colour((x & 1) ? (stored[x >> 1] & 0x0f) : (stored[x >> 1] >> 4));
            break;
        case 8:
            convertIndexes(stored, row);
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                row[x] = qRgb(stored[3 * x + 2], stored[3 * x + 1], stored[3 * x]);
            break;
        case 16:
            for (int x = 0; x < width; ++x)
                row[x] = masked(qFromLittleEndian<quint16>(stored + 2 * x));
            break;
        case 32:
            for (int x = 0; x < width; ++x)
                row[x] = masked(qFromLittleEndian<quint32>(stored + 4 * x));
            break;
        }
    }

    // One palette index a byte, as run-length data is unpacked.
    void convertIndexes(const uchar *indexes, QRgb *row)
    {
        for (int x = 0; x < m_header.width; ++x)
            row[x] = colour(indexes[x]);
    }

    // Whether any pixel so far was not fully transparent.
    bool sawVisible() const { return m_sawVisible; }
    // The first palette index past the stored palette, or -1.
    int indexPastPalette() const { return m_indexPastPalette; }
    int paletteSize() const { return m_paletteSize; }

private:
    QRgb colour(int index)
    {
        if (index >= m_paletteSize && m_indexPastPalette < 0)
            m_indexPastPalette = index;
        return m_palette[size_t(index)];
    }

    QRgb masked(quint32 pixel)
    {
        const int alpha = m_alpha(pixel);
        m_sawVisible = m_sawVisible || alpha != 0;
        return qRgba(m_red(pixel), m_green(pixel), m_blue(pixel), alpha);
    }

    const BmpHeader &m_header;
    MaskedChannel m_red, m_green, m_blue, m_alpha;
    const int m_paletteSize;
    std::array<QRgb, 256> m_palette{};
    bool m_sawVisible = false;
    int m_indexPastPalette = -1;
};

QString pastThePalette(const RowConverter &converter)
{
    return QStringLiteral("its pixels name colour %1, past the end of its palette of %2 colours")
        .arg(converter.indexPastPalette())
        .arg(converter.paletteSize());
}

// The file's bytes from an offset on, through a small buffer, never past a limit.
class ByteStream {
public:
    ByteStream(picture::SourceFile &file, qint64 offset, qint64 end) : m_file(file), m_offset(offset), m_end(end) {}

    // False at the end of the data (or the limit, or a read error).
    bool next(uchar *byte)
    {
        if (m_at == m_filled) {
            const qint64 wanted = qMin<qint64>(qint64(sizeof m_buffer), m_end - m_offset);
            const qint64 got = wanted > 0 ? m_file.readAt(m_offset, reinterpret_cast<char *>(m_buffer), wanted) : 0;
            if (got <= 0)
                return false;
            m_offset += got;
            m_at = 0;
            m_filled = got;
        }
        *byte = m_buffer[m_at++];
        return true;
    }

private:
    picture::SourceFile &m_file;
    qint64 m_offset;
    const qint64 m_end;
    uchar m_buffer[64 * 1024];
    qint64 m_at = 0;
    qint64 m_filled = 0;
};

// Unpacks run-length data into rows of one palette index a pixel, handed to
// emitRow in the order the file stores them. Pixels the data skips (by a
// move, an early end of line or an early end of picture) keep index 0, the
// first palette entry. A run or a move past the picture's edge is damage.
// Returns an empty text when the data reaches the end of the picture or its
// end mark. Moves go only right and down, so each row is finished once the
// data leaves it.
template<typename EmitRow>
QString unpackRunLength(ByteStream &data, bool fourBits, qint64 width, qint64 height, EmitRow emitRow)
{
    std::vector<uchar> row(size_t(width), 0);
    qint64 x = 0, y = 0;
    auto nextRow = [&] {
        emitRow(row.data());
        std::fill(row.begin(), row.end(), uchar(0));
        x = 0;
        ++y;
    };
    auto finish = [&] {
        while (y < height)
            nextRow();
        return QString();
    };
    auto pastEdge = [&](qint64 pixels) {
        return QStringLiteral("its run-length data runs %1 pixels past the right edge in row %2 of %3")
            .arg(x + pixels - width)
            .arg(y + 1)
            .arg(height);
    };
    const QString cutOff = QStringLiteral("the file is cut off before the end of its run-length data");
    while (y < height) {
        uchar count = 0, value = 0;
        if (!data.next(&count)) {
            // A last row filled to its end needs no end mark.
            return y == height - 1 && x >= width ? finish() : cutOff;
        }
        if (!data.next(&value))
            return cutOff;
        if (count > 0) {
            if (x + count > width)
                return pastEdge(count);
            for (int i = 0; i < count; ++i)
                row[size_t(x++)] = fourBits ? uchar((i & 1) ? (value & 0x0f) : (value >> 4)) : value;
            continue;
        }
        switch (value) {
        case 0: // end of line
            nextRow();
            break;
        case 1: // end of picture: the rest keeps the first palette entry
            return finish();
        case 2: { // move right and down
            uchar right = 0, down = 0;
            if (!data.next(&right) || !data.next(&down))
                return cutOff;
            if (x + right > width || y + down >= height) {
                return QStringLiteral("its run-length data moves past the edge of the picture (by %1 right and %2 "
                                      "down from column %3 of row %4)")
                    .arg(right)
                    .arg(down)
                    .arg(x + 1)
                    .arg(y + 1);
            }
            const qint64 column = x + right;
            for (int i = 0; i < down; ++i)
                nextRow();
            x = column;
            break;
        }
        default: { // value pixels stored as they are, padded to an even byte count
            if (x + value > width)
                return pastEdge(value);
            const qint64 bytes = fourBits ? (value + 1) / 2 : value;
            uchar byte = 0;
            for (int i = 0; i < value; ++i) {
                if ((!fourBits || (i & 1) == 0) && !data.next(&byte))
                    return cutOff;
                row[size_t(x++)] = fourBits ? uchar((i & 1) ? (byte & 0x0f) : (byte >> 4)) : byte;
            }
            if (bytes & 1) {
                if (!data.next(&byte))
                    return cutOff;
            }
            break;
        }
        }
    }
    return QString();
}

// Rows in the order the file stores them go to the picture's row y.
int pictureRow(const BmpHeader &header, qint64 storedRow)
{
    return int(header.topDown ? storedRow : header.height - 1 - storedRow);
}

// What reading the pixels needs, whichever way they are stored.
struct BmpReading {
    const QString &path;
    picture::SourceFile &file;
    const BmpHeader &header;
    int factor;     // the reduction while reading
    QSize reduced;  // the picture's size once reduced
    ConversionMemory &memory;
};

// Pixels stored run-length coded (8 or 4 bits a pixel).
DecodedPicture decodeRunLength(const BmpReading &reading)
{
    const BmpHeader &header = reading.header;
    const QString &path = reading.path;
    const qint64 width = header.width, height = header.height;
    std::vector<QRgb> colours(size_t(width), 0);
    RowConverter converter(header);
    // The data itself tells where it ends (its end mark, or the end of
    // the last row); writers fill in the size in the header carelessly.
    const qint64 dataSize = reading.file.size() - header.pixelOffset;
    if (dataSize <= 0)
        return refusal(path, cutOffBeforePixelData());
    if (width * height > dataSize * kRunLengthPixelsPerByte) {
        return refusal(path, QStringLiteral("it claims %1 x %2 pixels, far more than its %3 bytes of run-length "
                                            "data can describe")
                                 .arg(width)
                                 .arg(height)
                                 .arg(dataSize));
    }
    const qint64 reducedPixels = qint64(reading.reduced.width()) * reading.reduced.height();
    if (QString why; !reading.memory.hold(reducedPixels * 4 + width * 5, reading.reduced, &why))
        return why.isEmpty() ? DecodedPicture() : refusal(path, why);
    ReducingCanvas canvas(int(width), int(height), reading.factor, QImage::Format_RGB32);
    if (canvas.isNull())
        return refusal(path, tooLargeForMemory(width, height));
    ByteStream data(reading.file, header.pixelOffset, header.pixelOffset + runLengthDataLimit(width, height));
    qint64 storedRow = 0;
    const QString problem = unpackRunLength(
        data, header.coding == BmpHeader::Coding::Rle4, width, height, [&](const uchar *indexes) {
            converter.convertIndexes(indexes, colours.data());
            canvas.addRow(pictureRow(header, storedRow++), colours.data());
        });
    if (!problem.isEmpty())
        return refusal(path, reading.file.error().isEmpty() ? problem : reading.file.error());
    if (converter.indexPastPalette() >= 0)
        return refusal(path, pastThePalette(converter));
    return {canvas.finish(), QString()};
}

// Deliberate: a picture whose alpha is zero everywhere was written by a
// program that left the alpha channel unused; its colours are shown.
void showColoursOfUnusedAlpha(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
}

// Pixels stored as they are, each row padded to four bytes.
DecodedPicture decodeRows(const BmpReading &reading, bool withAlpha)
{
    const BmpHeader &header = reading.header;
    const QString &path = reading.path;
    picture::SourceFile &file = reading.file;
    const qint64 width = header.width, height = header.height;
    std::vector<QRgb> colours(size_t(width), 0);
    RowConverter converter(header);
    const qint64 rowBits = width * header.bitsPerPixel;
    const qint64 rowBytes = (rowBits + 31) / 32 * 4;
    // Some writers leave out the padding of the last row.
    const qint64 needed = rowBytes * (height - 1) + (rowBits + 7) / 8;
    if (file.size() - header.pixelOffset < needed)
        return refusal(path, cutOffBeforePixelData());
    const qint64 reducedPixels = qint64(reading.reduced.width()) * reading.reduced.height();
    if (QString why; !reading.memory.hold(reducedPixels * 4 + rowBytes + width * 4, reading.reduced, &why))
        return why.isEmpty() ? DecodedPicture() : refusal(path, why);
    ReducingCanvas canvas(int(width), int(height), reading.factor,
                          withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (canvas.isNull())
        return refusal(path, tooLargeForMemory(width, height));
    QByteArray stored(rowBytes, 0);
    for (qint64 storedRow = 0; storedRow < height; ++storedRow) {
        const qint64 wanted = qMin(rowBytes, needed - storedRow * rowBytes);
        if (file.readAt(header.pixelOffset + storedRow * rowBytes, stored.data(), wanted) != wanted)
            return refusal(path, file.error().isEmpty() ? cutOffBeforePixelData() : file.error());
        converter.convert(reinterpret_cast<const uchar *>(stored.constData()), colours.data());
        canvas.addRow(pictureRow(header, storedRow), colours.data());
    }
    if (converter.indexPastPalette() >= 0)
        return refusal(path, pastThePalette(converter));
    QImage image = canvas.finish();
    if (withAlpha && !converter.sawVisible())
        showColoursOfUnusedAlpha(image);
    return {image, QString()};
}

} // namespace

DecodedPicture decodeBmp(const QString &path, picture::SourceFile &file, const QByteArray &head, const QSize &target,
                         ConversionMemory &memory)
{
    const BmpHeader header = picture::readBmpHeader(head);
    if (!header.problem.isEmpty())
        return refusal(path, header.problem);

    const qint64 width = header.width, height = header.height;
    const bool runLength = header.coding == BmpHeader::Coding::Rle8 || header.coding == BmpHeader::Coding::Rle4;
    const bool withAlpha = header.coding == BmpHeader::Coding::BitFields && header.masks[3] != 0;
    // Averaging colours of partly transparent pixels would need them
    // premultiplied; pictures with alpha are small, so they are read whole.
    const int factor = withAlpha ? 1 : readingReduction(header.width, header.height, target);
    const qint64 reducedWidth = (width + factor - 1) / factor, reducedHeight = (height + factor - 1) / factor;
    // The decoded picture, and one row of colours while reading.
    if (!fitsInMemory(reducedWidth, reducedHeight) || !fitsInMemory(width, 1))
        return refusal(path, tooLargeForMemory(width, height));

    const BmpReading reading{path, file, header, factor, QSize(int(reducedWidth), int(reducedHeight)), memory};
    return runLength ? decodeRunLength(reading) : decodeRows(reading, withAlpha);
}

} // namespace imaging
