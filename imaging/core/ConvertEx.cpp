#include "ConvertEx.h"

#include "ColourTransform.h"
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

#include <algorithm>


namespace imaging {

namespace {

// A colour profile up to this size is kept as it is, whatever the output's size.
constexpr qint64 kMostProfileBytesKeptAsIs = 64 * 1024;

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

// One channel over white: straight (not premultiplied) or premultiplied by
// alpha, at eight or sixteen bits.
template<typename Channel, quint32 Full>
Channel overWhite(quint32 channel, quint32 alpha, bool premultiplied)
{
    if (premultiplied)
        return Channel(qMin<quint32>(channel + (Full - alpha), Full));
    return Channel((quint64(channel) * alpha + quint64(Full) * (Full - alpha) + Full / 2) / Full);
}

// Transparent pictures put on white by our own loops: Qt's painter cannot
// draw into a picture of 64 bits a pixel (it leaves it black), and its
// conversions hand large pictures to a thread pool of its own, which the
// conversions' threads need not share.
QImage onWhite(const QImage &image)
{
    const QImage::Format format = image.format();
    const bool deep = image.depth() == 64;
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied
                               || format == QImage::Format_RGBA8888_Premultiplied
                               || format == QImage::Format_RGBA64_Premultiplied;
    const bool bytesInOrder = format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied;
    const bool known = deep || bytesInOrder || format == QImage::Format_ARGB32
                       || format == QImage::Format_ARGB32_Premultiplied;
    if (!known) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        opaque.setColorSpace(image.colorSpace());
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
        painter.end();
        return opaque;
    }
    QImage opaque(image.size(), deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    if (opaque.isNull())
        return opaque;
    opaque.setColorSpace(image.colorSpace());
    for (int y = 0; y < image.height(); ++y) {
        if (deep) {
            const auto *from = reinterpret_cast<const QRgba64 *>(image.constScanLine(y));
            auto *to = reinterpret_cast<QRgba64 *>(opaque.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const quint32 alpha = from[x].alpha();
                const auto over = [&](quint16 c) { return overWhite<quint16, 65535>(c, alpha, premultiplied); };
                to[x] = QRgba64::fromRgba64(over(from[x].red()), over(from[x].green()), over(from[x].blue()), 65535);
            }
            continue;
        }
        const uchar *from = image.constScanLine(y);
        auto *to = reinterpret_cast<QRgb *>(opaque.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel;
            if (bytesInOrder) {
                const uchar *p = from + 4 * x;
                pixel = qRgba(p[0], p[1], p[2], p[3]);
            } else {
                pixel = reinterpret_cast<const QRgb *>(from)[x];
            }
            const quint32 alpha = quint32(qAlpha(pixel));
            const auto over = [&](int c) { return overWhite<quint8, 255>(quint32(c), alpha, premultiplied); };
            to[x] = qRgb(over(qRed(pixel)), over(qGreen(pixel)), over(qBlue(pixel)));
        }
    }
    return opaque;
}

// A JPEG has no transparency; transparent parts of a GIF, PNG, WebP, TIFF
// or HEIF show as white rather than as whatever colour the hidden pixels
// happen to carry. Sixteen bits a channel stay sixteen for the scaling.
QImage withoutTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    return onWhite(image);
}

QString writeJpeg(const QByteArray &bytes, const QString &destination, mode_t mode, const struct stat *times)
{
    if (const QString error = writeWholeFile(destination, bytes, mode, times ? &times->st_atim : nullptr);
        !error.isEmpty())
        return QStringLiteral("\"%1\" cannot be written: %2.").arg(destination, error);
    return QString();
}

// unreadableXmp: set when the source's XMP packet is left out because it cannot be read.
JpegMetadata keptMetadata(const DecodedPicture &picture, const QSize &size, MetadataKept kept,
                          bool *unreadableXmp = nullptr)
{
    JpegMetadata metadata;
    metadata.iccProfile = picture.iccProfile;
    if (kept == MetadataKept::ColourProfileOnly)
        return metadata;
    const bool withoutLocation = kept == MetadataKept::WithoutLocation;
    metadata.exif = uprightExif(picture.exif, size, withoutLocation);
    metadata.xmp = uprightXmp(picture.xmp, size, withoutLocation, unreadableXmp);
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

    QImage result = scaledOpaque(picture, target);
    if (result.isNull())
        return refused(notScaled(source, target));
    bool unreadableXmp = false;
    JpegMetadata metadata = keptMetadata(picture, result.size(), conversion.kept, &unreadableXmp);
    const QString note = unreadableXmp ? unreadableXmpNote() : QString();
    // A profile far larger than the picture it describes (a measurement
    // profile of megabytes on a thumbnail) would make most of the file: the
    // pixels are brought into sRGB instead and carry sRGB's small profile.
    const QByteArray sourceProfile = metadata.iccProfile;
    const bool broughtToSrgb =
        sourceProfile.size() > std::max<qint64>(kMostProfileBytesKeptAsIs, qint64(result.width()) * result.height())
        && rgbToSrgb(result, sourceProfile);
    if (broughtToSrgb)
        metadata.iccProfile = srgbProfile();
    const mode_t outputPermissions = outputMode(file.status().st_mode);
    const struct stat *times = conversion.keepTimes ? &file.status() : nullptr;
    if (conversion.maxBytes <= 0) {
        QString why;
        const QByteArray bytes = encodeJpeg(result, conversion.quality, metadata, &why);
        if (bytes.isEmpty())
            return refused(QStringLiteral("\"%1\" cannot be written: %2.").arg(destination, why));
        return {writeJpeg(bytes, destination, outputPermissions, times), result.size(), conversion.quality,
                bytes.size(), note};
    }

    FitRequest fit;
    fit.maxBytes = conversion.maxBytes;
    fit.highestQuality = conversion.quality;
    fit.metadataFor = [&picture, &conversion, broughtToSrgb](const QSize &size) {
        JpegMetadata kept = keptMetadata(picture, size, conversion.kept);
        if (broughtToSrgb)
            kept.iccProfile = srgbProfile();
        return kept;
    };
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
        if (broughtToSrgb)
            rgbToSrgb(image, sourceProfile);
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
            fitted.bytes.size(), note};
}

} // namespace

QString unreadableXmpNote()
{
    return QStringLiteral("its XMP packet cannot be read, so it is left out");
}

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
