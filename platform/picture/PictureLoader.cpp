#include "PictureLoader.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <cstdlib>

namespace picture {

namespace {

constexpr qint64 kHimetricPerInch = 2540;
constexpr qint64 kPixelsPerInch = 96;

// Integer division rounded to the nearest whole number, halves to even.
qint64 divideRoundHalfEven(qint64 numerator, qint64 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    if (remainder < 0) { // make the quotient the floor
        quotient -= 1;
        remainder += denominator;
    }
    const qint64 twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0))
        quotient += 1;
    return quotient;
}

Extent failure(const QString &path, const QString &reason)
{
    Extent extent;
    extent.error = QStringLiteral("The picture \"%1\" cannot be read: %2.").arg(path, reason);
    return extent;
}

} // namespace

Extent LoadPicture(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        return failure(path, QStringLiteral("it is a folder"));
    // Opening a FIFO (or a link to one) named like a picture would wait for a writer for ever.
    if (!info.isFile())
        return failure(path, QStringLiteral("it is not a regular file"));

    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        const QString why = reader.canRead() ? QStringLiteral("its size cannot be read")
                                             : QStringLiteral("it is not a picture that can be opened");
        return failure(path, why);
    }
    // Pictures from cameras are often stored sideways with a note how to turn them.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();

    Extent extent;
    extent.ok = true;
    extent.widthHimetric = pixelsToHimetric(size.width());
    extent.heightHimetric = pixelsToHimetric(size.height());
    return extent;
}

qint32 pixelsToHimetric(qint32 pixels)
{
    // A picture object reports its extent at the screen's 96 dots per inch.
    return static_cast<qint32>(divideRoundHalfEven(qint64(pixels) * kHimetricPerInch, kPixelsPerInch));
}

qint32 himetricToPixels(qint32 himetric)
{
    // himetric x 1440 / 2540 twips, / 15 pixels: in one exact step, h x 1440 / (2540 x 15).
    return static_cast<qint32>(divideRoundHalfEven(qint64(himetric) * 1440, kHimetricPerInch * 15));
}

} // namespace picture
