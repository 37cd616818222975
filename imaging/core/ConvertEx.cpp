#include "ConvertEx.h"

#include "ConversionMemory.h"
#include "DestinationCheck.h"
#include "ExactScaling.h"
#include "ExifMetadata.h"
#include "FitToBytes.h"
#include "JpegWriter.h"
#include "Limits.h"
#include "MemoryBudget.h"
#include "OutputMode.h"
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

QString writeJpeg(const QByteArray &bytes, const QString &destination, mode_t mode, const struct stat *times)
{
    if (const QString error = writeWholeFile(destination, bytes, mode, times ? &times->st_atim : nullptr);
        !error.isEmpty())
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
    static MemoryBudget budget(kConversionBudgetBytes);
    return budget;
}

QString notScaled(const QString &source, const QSize &size)
{
    return QStringLiteral("The picture \"%1\" cannot be scaled to %2 x %3 pixels: not enough memory.")
        .arg(source)
        .arg(size.width())
        .arg(size.height());
}

// The decoded picture, opaque, scaled exactly to target; let go of as soon as
// the next step has its own copy. Null when there is no memory for it.
QImage scaledOpaque(DecodedPicture &picture, const QSize &target)
{
    QImage opaque = withoutTransparency(picture.image);
    picture.image = QImage();
    QImage result = scaledExactly(opaque, target);
    return result;
}

// ConvertEx and CheckEx are this one function, so that they never disagree:
// a check runs every step up to the decode of the pixels, the same steps in
// the same order, and stops where the conversion would go on to decode.
Written convertOrCheck(const Conversion &conversion, MemoryBudget &budget, ConversionMemory::Mode mode)
{
    const QString &source = conversion.source;
    const QString &destination = conversion.destination;
    const auto refused = [](QString error) { return Written{std::move(error), {}, 0, 0}; };
    if (QString error = checkSize(source, conversion.size.width(), conversion.size.height()); !error.isEmpty())
        return refused(error);
    if (conversion.quality < 0 || conversion.quality > 100) {
        return refused(QStringLiteral("The picture \"%1\" cannot be converted: the JPEG quality %2 is not between 0 "
                                      "and 100.")
                           .arg(source)
                           .arg(conversion.quality));
    }
    // Opened once: the check against the destination and every reader use
    // this descriptor.
    picture::SourceFile file(source);
    if (QString error = checkDestination(source, file, destination); !error.isEmpty())
        return refused(error);

    // Held from the decode to the end of the write.
    const QSize target = conversion.size;
    ConversionMemory memory(budget, target, mode);
    DecodedPicture picture = decodeUpright(file, source, target, memory);
    if (!picture.error.isEmpty())
        return refused(picture.error);
    if (memory.stoppedAfterHeader())
        return {};

    const QImage result = scaledOpaque(picture, target);
    if (result.isNull())
        return refused(notScaled(source, target));
    const mode_t outputPermissions = outputMode(file.status().st_mode);
    const struct stat *times = conversion.keepTimes ? &file.status() : nullptr;
    if (conversion.maxBytes <= 0) {
        QString why;
        const QByteArray bytes =
            encodeJpeg(result, conversion.quality, keptMetadata(picture, result.size(), conversion.kept), &why);
        if (bytes.isEmpty())
            return refused(QStringLiteral("\"%1\" cannot be written: %2.").arg(destination, why));
        return {writeJpeg(bytes, destination, outputPermissions, times), result.size(), conversion.quality,
                bytes.size()};
    }

    FitRequest fit;
    fit.maxBytes = conversion.maxBytes;
    fit.highestQuality = conversion.quality;
    fit.metadataFor = [&picture, &conversion](const QSize &size) { return keptMetadata(picture, size, conversion.kept); };
    // Each smaller picture is decoded anew from the open source, within the
    // reservation of the first decode, which took more.
    fit.rescale = [&](const QSize &size) -> Rescaled {
        ConversionMemory again(budget, size, ConversionMemory::Mode::Again);
        DecodedPicture decoded = decodeUpright(file, source, size, again);
        if (!decoded.error.isEmpty())
            return {QImage(), decoded.error};
        QImage image = scaledOpaque(decoded, size);
        if (image.isNull())
            return {QImage(), notScaled(source, size)};
        return {std::move(image), QString()};
    };
    Fitted fitted = fitToBytes(result, fit);
    if (!fitted.error.isEmpty()) {
        if (fitted.errorIsSentence)
            return refused(fitted.error);
        return refused(QStringLiteral("The picture \"%1\" cannot be written within %2: %3.")
                           .arg(source, byteCountText(conversion.maxBytes), fitted.error));
    }
    return {writeJpeg(fitted.bytes, destination, outputPermissions, times), fitted.size, fitted.quality,
            fitted.bytes.size()};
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
    return convertPicture({source, destination, QSize(width, height), quality, 0, kept, false}, budget).error;
}

Written convertPicture(const Conversion &conversion, MemoryBudget &budget)
{
    keepLargeBlocksForReuse();
    return convertOrCheck(conversion, budget, ConversionMemory::Mode::Convert);
}

QString checkEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                qint16 quality, MemoryBudget &budget)
{
    Q_UNUSED(reserved);
    return convertOrCheck({source, destination, QSize(width, height), quality, 0, MetadataKept::All, false}, budget,
                          ConversionMemory::Mode::Check)
        .error;
}

QString checkEx(const QString &source, const QString &destination, qint32 width, qint32 height, bool reserved,
                qint16 quality)
{
    return checkEx(source, destination, width, height, reserved, quality, sharedBudget());
}

} // namespace imaging
