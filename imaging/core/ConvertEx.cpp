#include "ConvertEx.h"

#include "DestinationCheck.h"
#include "ExifMetadata.h"
#include "JpegWriter.h"
#include "Limits.h"
#include "MemoryBudget.h"
#include "ProcessMemory.h"
#include "PictureDecoder.h"
#include "SourceFile.h"
#include "WholeFile.h"
#include "XmpMetadata.h"

#include <QColorSpace>
#include <QPainter>


namespace imaging {

namespace {

QString checkSize(const QString &source, qint32 width, qint32 height)
{
    const bool inRange = width >= kMinDimension && width <= kMaxDimension && height >= kMinDimension
                         && height <= kMaxDimension;
    if (!inRange) {
        return QStringLiteral("The picture \"%1\" cannot be scaled to %2 x %3 pixels: width and height must lie "
                              "between %4 and %5.")
            .arg(source)
            .arg(width)
            .arg(height)
            .arg(kMinDimension)
            .arg(kMaxDimension);
    }
    if (qint64(width) * height > kMaxPixels) {
        return QStringLiteral("The picture \"%1\" cannot be scaled to %2 x %3 pixels: that is more than the %4 "
                              "megapixels allowed.")
            .arg(source)
            .arg(width)
            .arg(height)
            .arg(kMaxPixels / 1'000'000);
    }
    return QString();
}

// A JPEG has no transparency; transparent parts of a GIF show as white
// rather than as whatever colour the hidden pixels happen to carry.
QImage withoutTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    opaque.setColorSpace(image.colorSpace());
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

QImage scaledExactly(const QImage &image, qint32 width, qint32 height)
{
    if (image.width() == width && image.height() == height)
        return image;
    // Smooth scaling averages areas when shrinking and interpolates when
    // enlarging; the aspect ratio is the caller's choice.
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString writeJpeg(const QImage &image, const QString &destination, qint16 quality, const JpegMetadata &metadata)
{
    QString why;
    const QByteArray bytes = encodeJpeg(image, quality, metadata, &why);
    if (bytes.isEmpty())
        return QStringLiteral("\"%1\" cannot be written: %2.").arg(destination, why);
    if (const QString error = writeWholeFile(destination, bytes); !error.isEmpty())
        return QStringLiteral("\"%1\" cannot be written: %2.").arg(destination, error);
    return QString();
}

JpegMetadata keptMetadata(const DecodedPicture &picture, const QSize &size, MetadataKept kept)
{
    JpegMetadata metadata;
    metadata.iccProfile = picture.iccProfile;
    if (kept == MetadataKept::ColourProfileOnly)
        return metadata;
    const bool withoutLocation = kept == MetadataKept::WithoutLocation;
    metadata.exif = uprightExif(picture.exif, size, withoutLocation);
    metadata.xmp = uprightXmp(picture.xmp, size, withoutLocation);
    // The extension cannot be looked into without rewriting its digest in the
    // main packet; kept as stored, it is left out where location must go.
    if (!withoutLocation && !metadata.xmp.isEmpty())
        metadata.extendedXmp = picture.extendedXmp;
    metadata.iptc = picture.iptc;
    metadata.comments = picture.comments;
    return metadata;
}

MemoryBudget &sharedBudget()
{
    static MemoryBudget budget(kDecodeBudgetBytes);
    return budget;
}

} // namespace

QString convertEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                  qint16 quality)
{
    return convertEx(source, destination, width, height, reserved, quality, sharedBudget());
}

QString convertEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                  qint16 quality, MemoryBudget &budget, MetadataKept kept)
{
    Q_UNUSED(reserved);
    keepLargeBlocksForReuse();
    if (QString error = checkSize(source, width, height); !error.isEmpty())
        return error;
    if (quality < 0 || quality > 100) {
        return QStringLiteral("The picture \"%1\" cannot be converted: the JPEG quality %2 is not between 0 and 100.")
            .arg(source)
            .arg(quality);
    }
    // Opened once: the check against the destination and every reader use
    // this descriptor.
    picture::SourceFile file(source);
    if (QString error = checkDestination(source, file, destination); !error.isEmpty())
        return error;

    DecodedPicture picture = decodeUpright(file, source, QSize(width, height), budget);
    if (!picture.error.isEmpty())
        return picture.error;

    const QImage result = scaledExactly(withoutTransparency(picture.image), width, height);
    picture.image = QImage(); // the decoded picture is no longer needed while writing
    if (result.isNull())
        return QStringLiteral("The picture \"%1\" cannot be scaled to %2 x %3 pixels: not enough memory.")
            .arg(source)
            .arg(width)
            .arg(height);
    return writeJpeg(result, destination, quality, keptMetadata(picture, result.size(), kept));
}

} // namespace imaging
