#include "PictureLoader.h"

#include "PictureHeaders.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <cstdlib>
#include <limits>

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

Extent extentOf(qint32 width, qint32 height)
{
    // A BMP header may claim up to 2^31 pixels a side; HIMETRIC of more than
    // about 81 million pixels does not fit the extent's 32 bits.
    constexpr qint32 kLargestSide = std::numeric_limits<qint32>::max() / 2540 * 96;
    if (width > kLargestSide || height > kLargestSide) {
        Extent extent;
        extent.error = QStringLiteral("it claims %1 x %2 pixels, too many to measure").arg(width).arg(height);
        return extent;
    }
    Extent extent;
    extent.ok = true;
    extent.widthHimetric = pixelsToHimetric(width);
    extent.heightHimetric = pixelsToHimetric(height);
    return extent;
}

Extent named(const QString &path, Extent extent)
{
    return extent.ok ? extent : failure(path, extent.error);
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

    // BMP and GIF sizes come from the reader the imaging component uses too:
    // Qt's reader reports a top-down BMP's height as negative, refuses some
    // header sizes and does not know a .dib by its content.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(path, QStringLiteral("it cannot be opened (%1)").arg(file.errorString()));
    const QByteArray start = file.read(kHeaderBytes);
    file.close();
    switch (headerKind(start, path)) {
    case HeaderKind::Bmp: {
        const BmpHeader header = readBmpHeader(start);
        if (!header.problem.isEmpty())
            return failure(path, header.problem);
        return named(path, extentOf(header.width, header.height));
    }
    case HeaderKind::Gif: {
        const GifScreen screen = readGifScreen(start);
        if (!screen.problem.isEmpty())
            return failure(path, screen.problem);
        return named(path, extentOf(screen.width, screen.height));
    }
    case HeaderKind::Other:
        break;
    }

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

    return extentOf(size.width(), size.height());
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
