#include "PictureDecoder.h"

#include "CompletenessCheck.h"
#include "DecoderWarnings.h"
#include "JpegDecoder.h"
#include "Limits.h"
#include "SourceFile.h"

#include <QImageReader>

namespace imaging {

namespace {

DecodedPicture failure(const QString &path, const QString &reason)
{
    return refusal(path, reason);
}

bool isSupportedFormat(const QByteArray &format)
{
    return format == "gif" || format == "bmp";
}

// GIF and BMP through Qt's readers, whole.
DecodedPicture decodeWithQt(const QString &path)
{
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

    QImage image = reader.read();
    if (image.isNull()) {
        const QString why = trap.firstMessage().isEmpty() ? reader.errorString() : trap.firstMessage();
        return failure(path, QStringLiteral("its data cannot be decoded (%1)").arg(why));
    }
    if (trap.damaged())
        return failure(path, QStringLiteral("the file is cut off or damaged (%1)").arg(trap.damage()));
    DecodedPicture picture;
    picture.image = image;
    return picture;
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

DecodedPicture refusal(const QString &path, const QString &reason)
{
    DecodedPicture picture;
    picture.error = QStringLiteral("The picture \"%1\" cannot be converted: %2.").arg(path, reason);
    return picture;
}

DecodedPicture decodeUpright(const QString &path, const QSize &uprightTarget, MemoryBudget &budget)
{
    SourceFile file(path);
    if (!file.error().isEmpty())
        return failure(path, file.error());
    const QByteArray head = file.read(2);
    if (!file.error().isEmpty())
        return failure(path, file.error());
    if (looksLikeJpeg(head)) {
        const QByteArray bytes = file.read(file.size());
        if (!file.error().isEmpty())
            return failure(path, file.error());
        return decodeJpeg(path, bytes, uprightTarget, budget);
    }
    return decodeWithQt(path);
}

} // namespace imaging
