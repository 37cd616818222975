#include "PictureDecoder.h"

#include "BmpDecoder.h"
#include "CompletenessCheck.h"
#include "DecoderWarnings.h"
#include "GifDecoder.h"
#include "JpegScans.h"
#include "Limits.h"
#include "PictureHeaders.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

namespace imaging {

namespace {

DecodedPicture failure(const QString &path, const QString &reason)
{
    return {QImage(), QStringLiteral("The picture \"%1\" cannot be converted: %2.").arg(path, reason)};
}

bool isSupportedFormat(const QByteArray &format)
{
    return format == "jpeg" || format == "jpg" || format == "gif" || format == "bmp";
}

// For a reduction by d, libjpeg delivers ceil(w/d) x ceil(h/d). Qt's reader
// picks the reduction from the size it is asked for and smooth-scales the
// result to exactly that size; asking for floor(w/d) x floor(h/d) makes it pick
// 1/d, and only a picture whose sides are not multiples of d gets a one-pixel
// touch-up on top.
QSize decoderRequest(const QSize &stored, int denominator)
{
    return QSize(stored.width() / denominator, stored.height() / denominator);
}

QByteArray leadingBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(picture::kHeaderBytes) : QByteArray();
}

} // namespace

int reductionDenominator(const QSize &stored, const QSize &wantedStored)
{
    for (int denominator : {8, 4, 2}) {
        const qint64 reducedWidth = (qint64(stored.width()) + denominator - 1) / denominator;
        const qint64 reducedHeight = (qint64(stored.height()) + denominator - 1) / denominator;
        if (reducedWidth >= 2 * qint64(wantedStored.width()) && reducedHeight >= 2 * qint64(wantedStored.height()))
            return denominator;
    }
    return 1;
}

DecodedPicture decodeUpright(const QString &path, const QSize &uprightTarget)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        return failure(path, QStringLiteral("it is a folder, not a picture"));

    switch (picture::headerKind(leadingBytes(path), path)) {
    case picture::HeaderKind::Bmp: return decodeBmp(path, uprightTarget);
    case picture::HeaderKind::Gif: return decodeGif(path);
    case picture::HeaderKind::Other: break;
    }

    DecoderWarningTrap trap;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    reader.setAutoTransform(true);

    const QByteArray format = reader.format();
    if (format.isEmpty())
        return failure(path, QStringLiteral("it is not a picture that can be read"));
    if (!isSupportedFormat(format))
        return failure(path, QStringLiteral("it is not a JPEG, GIF or BMP picture"));

    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        const QString detail = trap.firstMessage().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(trap.firstMessage());
        return failure(path, QStringLiteral("its size cannot be read") + detail);
    }
    if (qint64(stored.width()) * stored.height() > kMaxPixels) {
        return failure(path, QStringLiteral("it claims %1 x %2 pixels, more than the %3 megapixels allowed")
                                 .arg(stored.width())
                                 .arg(stored.height())
                                 .arg(kMaxPixels / 1'000'000));
    }

    // Before decoding, so that a forged file costs no memory.
    if (const QString missing = missingData(path, format); !missing.isEmpty())
        return failure(path, missing);

    if (format == "jpeg" || format == "jpg") {
        if (const int scans = jpegScanCount(path); scans > kMaxJpegScans) {
            return failure(path, QStringLiteral("it is made of %1 scans, more than the %2 a real photograph could have")
                                     .arg(scans)
                                     .arg(kMaxJpegScans));
        }
        const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize wantedStored = sideways ? uprightTarget.transposed() : uprightTarget;
        const int denominator = reductionDenominator(stored, wantedStored);
        if (denominator > 1)
            reader.setScaledSize(decoderRequest(stored, denominator));
        // Below 50 the reader trades its accurate transform, smooth chroma and
        // smooth touch-up scaling for speed.
        reader.setQuality(100);
    }

    QImage image = reader.read();
    if (image.isNull()) {
        const QString why = trap.firstMessage().isEmpty() ? reader.errorString() : trap.firstMessage();
        return failure(path, QStringLiteral("its data cannot be decoded (%1)").arg(why));
    }
    if (trap.damaged())
        return failure(path, QStringLiteral("the file is cut off or damaged (%1)").arg(trap.damage()));
    return {image, QString()};
}

} // namespace imaging
