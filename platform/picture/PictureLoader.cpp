#include "PictureLoader.h"

#include "FormatHeaders.h"
#include "JpegErrors.h"
#include "JpegHeader.h"
#include "PictureHeaders.h"
#include "SourceFile.h"

#include <QFile>
#include <QImageReader>

#include <cstdlib>
#include <limits>
#include <memory>

#include <jerror.h>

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
    extent.error = cannotBeRead(path, reason);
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

// A JPEG's upright size from its header and EXIF orientation. run() touches
// only members, as a longjmp from the decoder skips the destructors of locals.
class JpegMeasurement {
public:
    explicit JpegMeasurement(SourceFile &file) : m_source(file, kMaxJpegHeaderBytes)
    {
        m_errors.attach(m_info, onMessage);
    }
    ~JpegMeasurement()
    {
        if (m_created)
            jpeg_destroy_decompress(&m_info);
    }
    JpegMeasurement(const JpegMeasurement &) = delete;
    JpegMeasurement &operator=(const JpegMeasurement &) = delete;

    bool run()
    {
        if (setjmp(m_errors.escape))
            return false;
        jpeg_create_decompress(&m_info);
        m_created = true;
        m_source.attach(&m_info);
        readJpegHeader(&m_info);
        const QSize stored(int(m_info.image_width), int(m_info.image_height));
        m_upright = turnsSideways(exifOrientation(exifPayload(&m_info))) ? stored.transposed() : stored;
        return true;
    }
    QSize upright() const { return m_upright; }
    QString reason() const
    {
        if (m_source.reachedLimit())
            return QStringLiteral("its header is longer than the %1 MB a photograph's can be")
                .arg(kMaxJpegHeaderBytes >> 20);
        return QStringLiteral("its header cannot be read (%1)").arg(m_errors.reasonText());
    }

private:
    // Only the end of the data matters here; the component judges the rest.
    static void onMessage(j_common_ptr info, int level)
    {
        if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
            JpegErrors::leave(info);
    }

    JpegFileSource m_source;
    jpeg_decompress_struct m_info{};
    JpegErrors m_errors;
    bool m_created = false;
    QSize m_upright;
};

} // namespace

namespace {

// path names the picture in a failure; kindName, when not empty, tells a
// headerless .dib by its ending.
Extent measure(SourceFile &file, const QString &path, const QString &kindName)
{
    if (!file.error().isEmpty())
        return failure(path, file.error());
    const QByteArray start = file.read(kHeaderBytes);
    if (!file.error().isEmpty())
        return failure(path, file.error());

    if (start.startsWith("\xff\xd8")) {
        // The reader the imaging component decodes with, so that the turn
        // and the size it asks for are the component's.
        JpegMeasurement measurement(file);
        if (!measurement.run())
            return failure(path, measurement.reason());
        return named(path, extentOf(measurement.upright().width(), measurement.upright().height()));
    }
    // HEIF, PNG, WebP and TIFF through the object the component decodes from.
    if (const ContentKind kind = contentKind(start); kind != ContentKind::Other) {
        const std::unique_ptr<FormatFile> format = openFormatFile(kind, file);
        if (!format->problem().isEmpty())
            return failure(path, format->problem());
        const QSize upright = format->uprightSize();
        return named(path, extentOf(upright.width(), upright.height()));
    }
    // BMP and GIF sizes come from the reader the imaging component uses too:
    // Qt's reader reports a top-down BMP's height as negative, refuses some
    // header sizes and does not know a .dib by its content.
    switch (headerKind(start, kindName)) {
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

    // Other formats (the component refuses them with its own reason): Qt's
    // reader on the same descriptor.
    QFile device;
    if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return failure(path, QStringLiteral("it cannot be read (%1)").arg(device.errorString()));
    QImageReader reader(&device);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        const QString why = reader.canRead() ? QStringLiteral("its size cannot be read")
                                             : QStringLiteral("it is not a picture that can be opened");
        return failure(path, why);
    }
    return named(path, extentOf(size.width(), size.height()));
}

} // namespace

QString cannotBeRead(const QString &path, const QString &reason)
{
    return QStringLiteral("The picture \"%1\" cannot be read: %2.").arg(path, reason);
}

Extent LoadPicture(const QString &path)
{
    // Opened once; every reader reads this descriptor.
    SourceFile file(path);
    return measure(file, path, path);
}

Extent LoadPicture(SourceFile &file, const QString &shown)
{
    // Deliberate: no name tells a headerless .dib here, as the imaging
    // component is handed the open file too, which has none.
    return measure(file, shown, QString());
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
