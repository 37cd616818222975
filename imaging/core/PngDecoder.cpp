/*
 * Decodes a PNG with libspng, using the context that picture::PngFile sets up from the open file.
 * The stored size is checked first. Then one output layout is chosen, and memory for three copies
 * of the picture is held. The pixels are decoded row by row into a QImage, which is turned
 * upright. The EXIF block, the XMP packet and the colour profile are attached to the result.
 */
#include "FormatDecoders.h"

#include "ConversionMemory.h"
#include "FormatHeaders.h"
#include "Refusal.h"
#include "SourceFile.h"
#include "Upright.h"
#include "XmpMetadata.h"

#include <spng.h>

namespace imaging {

namespace {

// A read error recorded on the file explains the failure better than libspng's code, so it is
// reported first; an early end of input becomes the cut-off sentence.
QString pngDamage(picture::SourceFile &file, int error)
{
    if (!file.error().isEmpty())
        return file.error();
    if (error == SPNG_IO_EOF)
        return cutOffBeforePixelData();
    return QStringLiteral("the picture's data is damaged (%1)").arg(QString::fromUtf8(spng_strerror(error)));
}

// The XMP packet of an iTXt chunk, as a JPEG segment carries it.
QByteArray pngXmp(spng_ctx *context)
{
    // With a null array, spng_get_text only reports how many text chunks there are; a second call
    // fills the array once it has that many entries.
    uint32_t count = 0;
    if (spng_get_text(context, nullptr, &count) != 0 || count == 0)
        return QByteArray();
    QList<spng_text> texts(count);
    if (spng_get_text(context, texts.data(), &count) != 0)
        return QByteArray();
    for (const spng_text &text : texts) {
        // The signature is put in front so the packet has the layout DecodedPicture::xmp
        // describes, the same as a JPEG segment's.
        if (qstrcmp(text.keyword, "XML:com.adobe.xmp") == 0 && text.text && text.length > 0)
            return QByteArray(kXmpSignature, sizeof kXmpSignature) + QByteArray(text.text, qsizetype(text.length));
    }
    return QByteArray();
}

QByteArray pngProfile(spng_ctx *context)
{
    spng_iccp profile{};
    // No iCCP chunk, or none decoded, leaves the profile empty.
    if (spng_get_iccp(context, &profile) != 0 || !profile.profile)
        return QByteArray();
    return QByteArray(profile.profile, qsizetype(profile.profile_len));
}

} // namespace

DecodedPicture decodePng(const QString &path, picture::SourceFile &file, ConversionMemory &memory)
{
    picture::PngFile png(file);
    if (!png.problem().isEmpty())
        return refusal(path, png.problem());
    spng_ctx *context = png.context();
    spng_ihdr header{};
    spng_get_ihdr(context, &header);
    const int width = png.storedSize().width(), height = png.storedSize().height();
    // This is checked before any memory is held or allocated, at four bytes a pixel, whatever
    // format is chosen below.
    if (!fitsInMemory(width, height))
        return refusal(path, tooLargeForMemory(width, height));

    // Grey stays grey where it has no transparency; sixteen bits stay sixteen.
    spng_trns transparency{};
    const bool hasTransparency = spng_get_trns(context, &transparency) == 0;
    // Palette pictures, grey with tRNS, and grey with 16 bits all go to RGBA. For example, 16-bit
    // grey becomes RGBA16 at 8 bytes a pixel.
    const bool plainGrey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header.bit_depth <= 8 && !hasTransparency;
    const bool deep = header.bit_depth == 16;
    const int format = plainGrey ? SPNG_FMT_G8 : deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    // These must match the chosen spng format: one grey byte, four 16-bit channels, or four 8-bit
    // channels.
    const int pixelBytes = plainGrey ? 1 : deep ? 8 : 4;
    const QImage::Format imageFormat = plainGrey ? QImage::Format_Grayscale8
                                       : deep    ? QImage::Format_RGBA64
                                                 : QImage::Format_RGBA8888;

    // Computed in 64 bits: 10000 x 8000 at RGBA16 is 640,000,000 bytes, and it is held three times
    // over.
    const qint64 pictureBytes = qint64(width) * height * pixelBytes;
    // The picture, its copy on white and its upright copy.
    if (QString why; !memory.hold(3 * pictureBytes, QSize(width, height), &why))
        return why.isEmpty() ? DecodedPicture() : refusal(path, why);

    QImage image(width, height, imageFormat);
    if (image.isNull())
        return refusal(path, QStringLiteral("there is not enough memory to decode its %1 x %2 pixels").arg(width).arg(height));
    // Rows come as stored; an interlaced picture's passes each fill their
    // pixels of the rows they touch.
    int error = spng_decode_image(context, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    // This is the pixel bytes of one row, without QImage's row padding; every decoded row is
    // written at the start of its scanline.
    const size_t rowBytes = size_t(width) * size_t(pixelBytes);
    // Each turn asks which row comes next, which for an interlaced file revisits rows pass by
    // pass. The loop stops on the first nonzero code, and SPNG_EOI marks a complete picture.
    while (error == 0) {
        spng_row_info row{};
        error = spng_get_row_info(context, &row);
        if (error == 0)
            error = spng_decode_row(context, image.scanLine(int(row.row_num)), rowBytes);
    }
    // Any code other than SPNG_EOI means damage or a cut-off file.
    if (error != SPNG_EOI)
        return refusal(path, pngDamage(file, error));

    DecodedPicture picture;
    picture.image = upright(image, png.orientation());
    // The stored copy is dropped as soon as the upright one exists, so both never outlive this
    // point.
    image = QImage();
    if (picture.image.isNull())
        return refusal(path, QStringLiteral("there is not enough memory to turn it upright"));
    picture.exif = png.exif();
    picture.xmp = pngXmp(context);
    picture.iccProfile = pngProfile(context);
    return picture;
}

} // namespace imaging
