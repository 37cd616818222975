/*
 * Chooses a decoder for a source file from its first bytes, then hands it the open file, the
 * upright target size and the memory accounting. JPEG is tested first, then the content kinds,
 * then the header kinds (which also see the path). Anything else is refused with a sentence. The
 * other overloads open the file by path or wrap a bare budget in a ConversionMemory with no result
 * size, and reductionDenominator picks a decoder's reduction.
 */
#include "PictureDecoder.h"

#include "BmpDecoder.h"
#include "ConversionMemory.h"
#include "FormatDecoders.h"
#include "FormatHeaders.h"
#include "GifDecoder.h"
#include "JpegDecoder.h"
#include "PictureHeaders.h"
#include "Refusal.h"
#include "SourceFile.h"

#include <QBuffer>
#include <QImageReader>

namespace imaging {

namespace {

// None of the kinds our readers take: Qt's format probes only tell what the
// file is, for the sentence; nothing is decoded by them.
QString unreadableReason(const QByteArray &head)
{
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    const bool oneOfOurs = format == "jpeg" || format == "gif" || format == "bmp" || format == "png"
                           || format == "webp" || format == "tiff" || format == "heic" || format == "heif"
                           || format == "avif";
    // A format Qt recognises that our readers take has still failed their tests, so it gets the
    // generic sentence; other recognised formats are told which ones are read.
    if (format.isEmpty() || oneOfOurs)
        return QStringLiteral("it is not a picture that can be read");
    return QStringLiteral("it is not a JPEG, HEIC, AVIF, PNG, WebP, TIFF, GIF or BMP picture");
}

} // namespace

int reductionDenominator(const QSize &stored, const QSize &wantedStored)
{
    // Tries the strongest reduction first. For example, with stored 4000x3000 and wanted 600x400:
    // an eighth gives 500x375, too small; a quarter gives 1000x750, and 2000 >= 1800 and 1500 >=
    // 1200, so 4 is returned.
    for (int denominator : {8, 4, 2}) {
        // Rounded up, so an odd edge still counts as a whole pixel: 4001 at an eighth is 501.
        const qint64 reducedWidth = (qint64(stored.width()) + denominator - 1) / denominator;
        const qint64 reducedHeight = (qint64(stored.height()) + denominator - 1) / denominator;
        // At least one and a half times the wanted size in each direction.
        if (2 * reducedWidth >= 3 * qint64(wantedStored.width()) && 2 * reducedHeight >= 3 * qint64(wantedStored.height()))
            return denominator;
    }
    // No reduction leaves at least one and a half times the wanted size, so the picture is decoded
    // at full size.
    return 1;
}

DecodedPicture decodeUpright(picture::SourceFile &file, const QString &path, const QSize &uprightTarget,
                             ConversionMemory &memory)
{
    // The file may already have failed to open, and reading the header can fail too, so the error
    // is checked before and after the read.
    if (!file.error().isEmpty())
        return refusal(path, file.error());
    const QByteArray head = file.read(picture::kHeaderBytes);
    if (!file.error().isEmpty())
        return refusal(path, file.error());

    if (looksLikeJpeg(head))
        return decodeJpeg(path, file, uprightTarget, memory);
    switch (picture::contentKind(head)) {
    case picture::ContentKind::Heif: return decodeHeif(path, file, memory);
    case picture::ContentKind::Png: return decodePng(path, file, memory);
    case picture::ContentKind::Webp: return decodeWebp(path, file, uprightTarget, memory);
    case picture::ContentKind::Tiff: return decodeTiff(path, file, memory);
    case picture::ContentKind::Other: break;
    }
    switch (picture::headerKind(head, path)) {
    case picture::HeaderKind::Bmp: return decodeBmp(path, file, head, uprightTarget, memory);
    case picture::HeaderKind::Gif: return decodeGif(path, file, head, uprightTarget, memory);
    case picture::HeaderKind::Other: break;
    }
    return refusal(path, unreadableReason(head));
}

DecodedPicture decodeUpright(picture::SourceFile &file, const QString &path, const QSize &uprightTarget,
                             MemoryBudget &budget)
{
    // Only the decode is counted: no result is made here.
    ConversionMemory memory(budget, QSize());
    return decodeUpright(file, path, uprightTarget, memory);
}

DecodedPicture decodeUpright(const QString &path, const QSize &uprightTarget, MemoryBudget &budget)
{
    picture::SourceFile file(path);
    return decodeUpright(file, path, uprightTarget, budget);
}

} // namespace imaging
