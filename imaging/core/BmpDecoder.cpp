#include "BmpDecoder.h"

#include "PictureHeaders.h"
#include "Refusal.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace imaging {

namespace {

using picture::BmpHeader;

const QString kCutOff = QStringLiteral("the file is cut off before the end of its pixel data");

// Run-length data yields at most 255 pixels for two bytes; a picture claiming
// far more pixels than its data could describe is forged (or so damaged that
// nearly all of it would be the background colour).
constexpr qint64 kRunLengthPixelsPerByte = 1024;

// The integer reduction while reading: the largest that still leaves at least
// twice the target in each direction, as the JPEG decoder's reduction does.
int readingReduction(const BmpHeader &header, const QSize &target)
{
    if (target.width() <= 0 || target.height() <= 0)
        return 1;
    const qint64 across = header.width / (2 * qint64(target.width()));
    const qint64 down = header.height / (2 * qint64(target.height()));
    return int(qBound(qint64(1), qMin(across, down), qint64(65536)));
}

// Collects the picture row by row in the order the file stores them and
// averages each factor x factor block into one pixel.
class ReducingCanvas {
public:
    ReducingCanvas(int width, int height, int factor, QImage::Format format)
        : m_width(width), m_height(height), m_factor(factor),
          m_image(int((qint64(width) + factor - 1) / factor), int((qint64(height) + factor - 1) / factor), format)
    {
        if (factor > 1)
            m_sums.assign(size_t(m_image.width()) * 4, 0);
    }

    bool isNull() const { return m_image.isNull(); }

    // Each row exactly once, rows in rising or falling order.
    void addRow(int y, const QRgb *row)
    {
        if (m_factor == 1) {
            std::memcpy(m_image.scanLine(y), row, size_t(m_width) * sizeof(QRgb));
            return;
        }
        const int block = y / m_factor;
        if (block != m_block) {
            flush();
            m_block = block;
        }
        quint64 *sums = m_sums.data();
        for (int x = 0; x < m_width; ++x) {
            quint64 *sum = sums + size_t(x / m_factor) * 4;
            sum[0] += qRed(row[x]);
            sum[1] += qGreen(row[x]);
            sum[2] += qBlue(row[x]);
            sum[3] += qAlpha(row[x]);
        }
    }

    QImage finish()
    {
        flush();
        return std::move(m_image);
    }

private:
    void flush()
    {
        if (m_block < 0)
            return;
        const qint64 rows = qMin<qint64>(m_factor, m_height - qint64(m_block) * m_factor);
        auto *out = reinterpret_cast<QRgb *>(m_image.scanLine(m_block));
        for (int x = 0; x < m_image.width(); ++x) {
            const qint64 columns = qMin<qint64>(m_factor, m_width - qint64(x) * m_factor);
            const quint64 count = quint64(rows * columns);
            quint64 *sum = m_sums.data() + size_t(x) * 4;
            auto mean = [count](quint64 total) { return int((total + count / 2) / count); };
            out[x] = qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
        m_block = -1;
    }

    const int m_width;
    const int m_height;
    const int m_factor;
    QImage m_image;
    std::vector<quint64> m_sums;
    int m_block = -1;
};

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
          m_alpha(header.masks[3], 255)
    {
    }

    void convert(const uchar *stored, QRgb *row)
    {
        const int width = m_header.width;
        const QRgb *palette = m_header.palette.constData();
        switch (m_header.bitsPerPixel) {
        case 1:
            for (int x = 0; x < width; ++x)
                row[x] = palette[(stored[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                row[x] = palette[(x & 1) ? (stored[x >> 1] & 0x0f) : (stored[x >> 1] >> 4)];
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                row[x] = palette[stored[x]];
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

    // Whether any pixel so far was not fully transparent.
    bool sawVisible() const { return m_sawVisible; }

private:
    QRgb masked(quint32 pixel)
    {
        const int alpha = m_alpha(pixel);
        m_sawVisible = m_sawVisible || alpha != 0;
        return qRgba(m_red(pixel), m_green(pixel), m_blue(pixel), alpha);
    }

    const BmpHeader &m_header;
    MaskedChannel m_red, m_green, m_blue, m_alpha;
    bool m_sawVisible = false;
};

// Unpacks run-length data into one palette index a pixel, stored row 0
// first. Pixels the data skips (by a move, an early end of line or an early
// end of picture) keep index 0, the first palette entry. Runs past the end
// of a row are cut at the edge, not wrapped into the next row. Returns an
// empty text when the data reaches the end of the picture or its end mark.
QString unpackRunLength(const uchar *data, qint64 size, bool fourBits, qint64 width, qint64 height, uchar *indexes)
{
    qint64 x = 0, y = 0, at = 0;
    auto put = [&](uchar index) {
        if (x < width)
            indexes[y * width + x] = index;
        ++x;
    };
    const QString cutOff = QStringLiteral("the file is cut off before the end of its run-length data");
    while (y < height) {
        if (at + 2 > size) {
            // A last row filled to its end needs no end mark.
            return y == height - 1 && x >= width ? QString() : cutOff;
        }
        const int count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(fourBits ? uchar((i & 1) ? (value & 0x0f) : (value >> 4)) : uchar(value));
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of picture: the rest keeps the first palette entry
            return QString();
        case 2: // move right and down
            if (at + 2 > size)
                return cutOff;
            x += data[at];
            y += data[at + 1];
            at += 2;
            break;
        default: { // value pixels stored as they are, padded to an even byte count
            const qint64 bytes = fourBits ? (value + 1) / 2 : value;
            if (at + bytes > size)
                return cutOff;
            for (int i = 0; i < value; ++i) {
                const uchar byte = data[at + (fourBits ? i / 2 : i)];
                put(fourBits ? uchar((i & 1) ? (byte & 0x0f) : (byte >> 4)) : byte);
            }
            at += (bytes + 1) & ~qint64(1);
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

} // namespace

DecodedPicture decodeBmp(const QString &path, const QSize &target)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refusal(path, QStringLiteral("the file cannot be opened (%1)").arg(file.errorString()));
    const BmpHeader header = picture::readBmpHeader(file.read(picture::kHeaderBytes));
    if (!header.problem.isEmpty())
        return refusal(path, header.problem);

    const qint64 fileSize = file.size();
    const qint64 width = header.width, height = header.height;
    const bool runLength = header.coding == BmpHeader::Coding::Rle8 || header.coding == BmpHeader::Coding::Rle4;
    const bool withAlpha = header.coding == BmpHeader::Coding::BitFields && header.masks[3] != 0;
    // Averaging colours of partly transparent pixels would need them
    // premultiplied; pictures with alpha are small, so they are read whole.
    const int factor = withAlpha ? 1 : readingReduction(header, target);
    const qint64 reducedWidth = (width + factor - 1) / factor, reducedHeight = (height + factor - 1) / factor;
    // The decoded picture, and one row of colours while reading.
    if (!fitsInMemory(reducedWidth, reducedHeight) || !fitsInMemory(width, 1))
        return refusal(path, tooLargeForMemory(width, height));

    if (runLength) {
        // The data itself tells where it ends (its end mark, or the end of
        // the last row); writers fill in the size in the header carelessly.
        const qint64 dataSize = fileSize - header.pixelOffset;
        if (dataSize <= 0)
            return refusal(path, kCutOff);
        if (width * height > dataSize * kRunLengthPixelsPerByte) {
            return refusal(path, QStringLiteral("it claims %1 x %2 pixels, far more than its %3 bytes of run-length "
                                                "data can describe")
                                     .arg(width)
                                     .arg(height)
                                     .arg(dataSize));
        }
        // One index a pixel until all are known: run-length data may move
        // anywhere ahead, so rows are not finished in order.
        if (!fitsInMemory(width, height))
            return refusal(path, tooLargeForMemory(width, height));
        std::vector<uchar> indexes(size_t(width * height), 0);
        std::vector<QRgb> colours(size_t(width), 0);
        RowConverter converter(header);
        ReducingCanvas canvas(int(width), int(height), factor,
                              withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (canvas.isNull())
            return refusal(path, tooLargeForMemory(width, height));

        if (!file.seek(header.pixelOffset))
            return refusal(path, kCutOff);
        const QByteArray data = file.read(dataSize);
        if (data.size() != dataSize)
            return refusal(path, kCutOff);
        const bool fourBits = header.coding == BmpHeader::Coding::Rle4;
        if (const QString problem = unpackRunLength(reinterpret_cast<const uchar *>(data.constData()), dataSize,
                                                    fourBits, width, height, indexes.data());
            !problem.isEmpty())
            return refusal(path, problem);
        // The indexes as 8-bit rows; 4-bit pictures have their 16 entries first.
        std::vector<uchar> packed(size_t(width) / 2 + 1, 0);
        for (qint64 storedRow = 0; storedRow < height; ++storedRow) {
            const uchar *indexRow = indexes.data() + storedRow * width;
            if (fourBits) {
                std::fill(packed.begin(), packed.end(), 0);
                for (qint64 x = 0; x < width; ++x)
                    packed[size_t(x / 2)] |= (x & 1) ? indexRow[x] : uchar(indexRow[x] << 4);
                indexRow = packed.data();
            }
            converter.convert(indexRow, colours.data());
            canvas.addRow(pictureRow(header, storedRow), colours.data());
        }
        return {canvas.finish(), QString()};
    }

    const qint64 rowBits = width * header.bitsPerPixel;
    const qint64 rowBytes = (rowBits + 31) / 32 * 4;
    // Some writers leave out the padding of the last row.
    const qint64 needed = rowBytes * (height - 1) + (rowBits + 7) / 8;
    if (fileSize - header.pixelOffset < needed || !file.seek(header.pixelOffset))
        return refusal(path, kCutOff);
    std::vector<QRgb> colours(size_t(width), 0);
    RowConverter converter(header);
    ReducingCanvas canvas(int(width), int(height), factor, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (canvas.isNull())
        return refusal(path, tooLargeForMemory(width, height));
    QByteArray stored(rowBytes, 0);
    for (qint64 storedRow = 0; storedRow < height; ++storedRow) {
        const qint64 wanted = qMin(rowBytes, needed - storedRow * rowBytes);
        if (file.read(stored.data(), wanted) != wanted)
            return refusal(path, kCutOff);
        converter.convert(reinterpret_cast<const uchar *>(stored.constData()), colours.data());
        canvas.addRow(pictureRow(header, storedRow), colours.data());
    }
    QImage image = canvas.finish();
    if (withAlpha && !converter.sawVisible()) {
        // Deliberate: a picture whose alpha is zero everywhere was written by
        // a program that left the alpha channel unused; show its colours.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000u;
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return {image, QString()};
}

} // namespace imaging
