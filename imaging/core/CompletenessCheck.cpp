#include "CompletenessCheck.h"

#include <QFile>
#include <QtEndian>

namespace imaging {

namespace {

const QString kCutOff = QStringLiteral("the file is cut off before the end of its pixel data");

quint32 little32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 little16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

QString missingBmpData(QFile &file)
{
    const QByteArray header = file.read(54);
    if (header.size() < 26)
        return kCutOff;
    const qint64 pixelOffset = little32(header, 10);
    const quint32 infoSize = little32(header, 14);
    qint64 width = 0, height = 0, bitsPerPixel = 0, compression = 0, imageSize = 0;
    if (infoSize == 12) { // the old OS/2 header
        width = little16(header, 18);
        height = little16(header, 20);
        bitsPerPixel = little16(header, 24);
    } else {
        if (header.size() < 38)
            return kCutOff;
        width = qint32(little32(header, 18));
        height = qint32(little32(header, 22));
        bitsPerPixel = little16(header, 28);
        compression = little32(header, 30);
        imageSize = little32(header, 34);
    }
    qint64 needed = 0;
    constexpr qint64 kUncompressed = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression == kUncompressed || compression == kBitFields || compression == kAlphaBitFields) {
        const qint64 rowBytes = (qAbs(width) * bitsPerPixel + 31) / 32 * 4;
        needed = rowBytes * qAbs(height);
    } else {
        needed = imageSize; // run-length data: as long as the header says
    }
    return file.size() < pixelOffset + needed ? kCutOff : QString();
}

// Skips a chain of GIF data sub-blocks; false when the file ends inside it.
bool skipSubBlocks(QFile &file)
{
    for (;;) {
        char length = 0;
        if (!file.getChar(&length))
            return false;
        if (length == 0)
            return true;
        const qint64 next = file.pos() + quint8(length);
        if (next > file.size() || !file.seek(next))
            return false;
    }
}

bool skipColourTable(QFile &file, quint8 flags)
{
    if (!(flags & 0x80))
        return true;
    const qint64 next = file.pos() + 3 * (qint64(1) << ((flags & 0x07) + 1));
    return next <= file.size() && file.seek(next);
}

QString missingGifData(QFile &file)
{
    const QByteArray header = file.read(13);
    if (header.size() < 13 || !skipColourTable(file, quint8(header[10])))
        return kCutOff;
    for (;;) {
        char introducer = 0;
        if (!file.getChar(&introducer))
            return kCutOff;
        if (quint8(introducer) == 0x21) { // extension: label, then sub-blocks
            char label = 0;
            if (!file.getChar(&label) || !skipSubBlocks(file))
                return kCutOff;
        } else if (quint8(introducer) == 0x2c) { // the first frame
            const QByteArray descriptor = file.read(9);
            char minimumCodeSize = 0;
            if (descriptor.size() < 9 || !skipColourTable(file, quint8(descriptor[8]))
                || !file.getChar(&minimumCodeSize) || !skipSubBlocks(file))
                return kCutOff;
            return QString();
        } else {
            // The trailer or garbage before any frame: the reader decides.
            return QString();
        }
    }
}

} // namespace

QString missingData(const QString &path, const QByteArray &format)
{
    if (format != "gif" && format != "bmp")
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be opened (%1)").arg(file.errorString());
    return format == "gif" ? missingGifData(file) : missingBmpData(file);
}

} // namespace imaging
