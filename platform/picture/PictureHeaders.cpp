#include "PictureHeaders.h"

#include <QtEndian>

#include <limits>

namespace picture {

namespace {

quint16 little16(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 little32(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

bool isKnownInfoSize(quint32 size)
{
    switch (size) {
    case 12:  // OS/2 1.x (BITMAPCOREHEADER)
    case 16:  // OS/2 2.x, short form
    case 40:  // BITMAPINFOHEADER
    case 52:  // V2: with colour masks
    case 56:  // V3: with an alpha mask
    case 64:  // OS/2 2.x, full form
    case 108: // V4
    case 124: // V5
        return true;
    default:
        return false;
    }
}

// A mask is usable when its bits form one block (or it is empty).
bool isContiguous(quint32 mask)
{
    if (mask == 0)
        return true;
    const quint64 shifted = mask >> qCountTrailingZeroBits(mask);
    return ((shifted + 1) & shifted) == 0;
}

BmpHeader refused(BmpHeader header, const QString &problem)
{
    header.problem = problem;
    return header;
}

const QString kCutOffInHeader = QStringLiteral("the file is cut off inside its header");

// The fields of the info header that only the reading needs.
struct InfoFields {
    quint32 compression = 0;
    quint32 coloursUsed = 0;
};

// The size, the rows' order and the colour depth, and the fields for the
// steps after. Returns the problem, or an empty text.
QString readSizeAndDepth(const QByteArray &start, qint64 base, BmpHeader &header, InfoFields &fields)
{
    qint64 height = 0;
    if (header.infoSize == 12) {
        header.width = little16(start, base + 4);
        height = little16(start, base + 6);
        header.bitsPerPixel = little16(start, base + 10);
    } else {
        header.width = qint32(little32(start, base + 4));
        height = qint32(little32(start, base + 8));
        header.bitsPerPixel = little16(start, base + 14);
        if (header.infoSize >= 40) {
            fields.compression = little32(start, base + 16);
            fields.coloursUsed = little32(start, base + 32);
        }
    }
    if (height < 0) { // rows stored from the top down
        header.topDown = true;
        height = -height;
    }
    if (header.width <= 0 || height <= 0 || height > std::numeric_limits<qint32>::max()) {
        return QStringLiteral("its size of %1 x %2 pixels is not a picture's size")
            .arg(header.width)
            .arg(header.topDown ? -height : height);
    }
    header.height = qint32(height);

    const int bits = header.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QStringLiteral("%1 bits a pixel is not a BMP colour depth").arg(bits);
    return QString();
}

// The colour masks of the bit-field codings (3, and 6 with alpha), after the
// info header or inside it; maskBytes gets how many follow a 40-byte header.
QString readMasks(const QByteArray &start, qint64 base, quint32 compression, BmpHeader &header, qint64 &maskBytes)
{
    const bool os2 = header.infoSize == 16 || header.infoSize == 64;
    const int bits = header.bitsPerPixel;
    if (os2 && compression == 3)
        return QStringLiteral("its OS/2 Huffman coding cannot be read");
    if (bits != 16 && bits != 32)
        return QStringLiteral("colour masks are for 16 or 32 bits a pixel, not %1").arg(bits);
    header.coding = BmpHeader::Coding::BitFields;
    const bool withAlpha = compression == 6 || header.infoSize >= 56;
    qint64 at = base + 40;
    if (header.infoSize == 40) {
        maskBytes = compression == 6 ? 16 : 12;
        if (start.size() < at + maskBytes)
            return kCutOffInHeader;
    }
    for (int channel = 0; channel < (withAlpha ? 4 : 3); ++channel)
        header.masks[channel] = little32(start, at + 4 * channel);
    for (quint32 mask : header.masks) {
        if (!isContiguous(mask))
            return QStringLiteral("its colour mask 0x%1 is not one block of bits").arg(mask, 8, 16, QLatin1Char('0'));
    }
    if ((header.masks[0] | header.masks[1] | header.masks[2]) == 0)
        return QStringLiteral("its colour masks are empty");
    return QString();
}

// How the pixels are stored, from the compression field and the depth.
QString readCoding(const QByteArray &start, qint64 base, quint32 compression, BmpHeader &header, qint64 &maskBytes)
{
    const bool os2 = header.infoSize == 16 || header.infoSize == 64;
    const int bits = header.bitsPerPixel;
    using Coding = BmpHeader::Coding;
    switch (compression) {
    case 0: // uncompressed; 16 and 32 bits have fixed masks
        if (bits == 16) {
            header.coding = Coding::BitFields;
            header.masks[0] = 0x7c00;
            header.masks[1] = 0x03e0;
            header.masks[2] = 0x001f;
        } else if (bits == 32) {
            // The fourth byte is unused, not alpha, in this coding.
            header.coding = Coding::BitFields;
            header.masks[0] = 0x00ff0000;
            header.masks[1] = 0x0000ff00;
            header.masks[2] = 0x000000ff;
        }
        return QString();
    case 1:
        if (bits != 8)
            return QStringLiteral("its run-length coding is for 8 bits a pixel, not %1").arg(bits);
        header.coding = Coding::Rle8;
        return QString();
    case 2:
        if (bits != 4)
            return QStringLiteral("its run-length coding is for 4 bits a pixel, not %1").arg(bits);
        header.coding = Coding::Rle4;
        return QString();
    case 3:
    case 6:
        return readMasks(start, base, compression, header, maskBytes);
    case 4:
        if (os2)
            return QStringLiteral("its OS/2 24-bit run-length coding cannot be read");
        return QStringLiteral("it holds an embedded JPEG picture instead of BMP pixels");
    case 5:
        return QStringLiteral("it holds an embedded PNG picture instead of BMP pixels");
    default:
        return QStringLiteral("its compression %1 is of no known kind").arg(compression);
    }
}

// The colour table of a picture of 8 bits a pixel or fewer, which starts at
// headerEnd, and where the pixels start.
QString readPalette(const QByteArray &start, qint64 headerEnd, qint64 storedOffset, quint32 coloursUsed,
                    BmpHeader &header)
{
    // 3-byte entries after the OS/2 1.x header, 4-byte entries (blue, green,
    // red, unused) after all others.
    const int entrySize = header.infoSize == 12 ? 3 : 4;
    const qint64 fullSize = qint64(1) << header.bitsPerPixel;
    qint64 entries = coloursUsed > 0 && coloursUsed < fullSize ? coloursUsed : fullSize;
    // Old files often store fewer entries than the depth allows; where the
    // pixels start tells how many there are.
    const bool offsetUsable = storedOffset >= headerEnd + entrySize;
    if (offsetUsable)
        entries = qMin(entries, (storedOffset - headerEnd) / entrySize);
    if (start.size() < headerEnd + entries * entrySize)
        return QStringLiteral("the file is cut off inside its colour table");
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 at = headerEnd + i * entrySize;
        header.palette.append(qRgb(quint8(start[at + 2]), quint8(start[at + 1]), quint8(start[at])));
    }
    header.pixelOffset = offsetUsable ? storedOffset : headerEnd + entries * entrySize;
    return QString();
}

} // namespace

HeaderKind headerKind(const QByteArray &start, const QString &fileName)
{
    if (start.startsWith("GIF87a") || start.startsWith("GIF89a"))
        return HeaderKind::Gif;
    if (start.startsWith("BM"))
        return HeaderKind::Bmp;
    if (fileName.endsWith(QStringLiteral(".dib"), Qt::CaseInsensitive) && start.size() >= 4
        && isKnownInfoSize(little32(start, 0)))
        return HeaderKind::Bmp;
    return HeaderKind::Other;
}

BmpHeader readBmpHeader(const QByteArray &start)
{
    BmpHeader header;
    header.withFileHeader = start.startsWith("BM");
    const qint64 base = header.withFileHeader ? 14 : 0;
    if (start.size() < base + 4)
        return refused(header, kCutOffInHeader);
    header.infoSize = little32(start, base);
    if (!isKnownInfoSize(header.infoSize))
        return refused(header, QStringLiteral("its BMP header of %1 bytes is of no known kind").arg(header.infoSize));
    if (start.size() < base + header.infoSize)
        return refused(header, kCutOffInHeader);

    InfoFields fields;
    if (const QString problem = readSizeAndDepth(start, base, header, fields); !problem.isEmpty())
        return refused(header, problem);
    qint64 maskBytes = 0; // masks stored after a 40-byte header
    if (const QString problem = readCoding(start, base, fields.compression, header, maskBytes); !problem.isEmpty())
        return refused(header, problem);

    const qint64 headerEnd = base + header.infoSize + maskBytes;
    const qint64 storedOffset = header.withFileHeader ? qint64(little32(start, 10)) : 0;
    if (header.bitsPerPixel > 8) {
        header.pixelOffset = storedOffset >= headerEnd ? storedOffset : headerEnd;
        return header;
    }
    if (const QString problem = readPalette(start, headerEnd, storedOffset, fields.coloursUsed, header);
        !problem.isEmpty())
        return refused(header, problem);
    return header;
}

GifScreen readGifScreen(const QByteArray &start)
{
    GifScreen screen;
    if (start.size() < 13) {
        screen.problem = kCutOffInHeader;
        return screen;
    }
    screen.width = little16(start, 6);
    screen.height = little16(start, 8);
    if (screen.width == 0 || screen.height == 0) {
        screen.problem = QStringLiteral("its size of %1 x %2 pixels is not a picture's size")
                             .arg(screen.width)
                             .arg(screen.height);
    }
    return screen;
}

} // namespace picture
